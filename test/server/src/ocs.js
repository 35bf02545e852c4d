// OCS: capabilities (v1 and v2), the user, and the user's notifications, in JSON or XML.
import { HttpError, readBody, send, xmlEscape } from './http.js';

const PREFIX = /^\/ocs\/v([12])\.php(\/.*)$/;

function toXml(name, value) {
    if (Array.isArray(value))
        return `<${name}>${value.map((v) => toXml('element', v)).join('')}</${name}>`;
    if (value !== null && typeof value === 'object')
        return `<${name}>${Object.entries(value).map(([k, v]) => toXml(k, v)).join('')}</${name}>`;
    if (typeof value === 'boolean')
        return `<${name}>${value ? 1 : 0}</${name}>`;
    return `<${name}>${xmlEscape(value ?? '')}</${name}>`;
}

function reply(ctx, version, httpStatus, data, message = 'OK') {
    const ok = httpStatus < 300;
    const code = ok ? (version === '1' ? 100 : 200) : { 401: 997, 404: 998, 400: 400, 403: 403, 415: 415 }[httpStatus] || 996;
    const doc = {
        ocs: {
            meta: { status: ok ? 'ok' : 'failure', statuscode: code, message, totalitems: '', itemsperpage: '' },
            data,
        },
    };
    // v1 keeps HTTP 200 for OCS failures, except for failed authentication.
    const status = version === '1' && httpStatus !== 401 ? 200 : httpStatus;
    if (ctx.query.get('format') === 'json') {
        send(ctx.res, status, JSON.stringify(doc), { 'Content-Type': 'application/json; charset=utf-8' });
    } else {
        send(ctx.res, status, `<?xml version="1.0"?>\n${toXml('ocs', doc.ocs)}\n`, { 'Content-Type': 'text/xml; charset=UTF-8' });
    }
}

export class Ocs {
    constructor(state) {
        this.state = state;
    }

    notifications(login) {
        const n = this.state.config.notifications;
        if (!n[login])
            n[login] = [];
        return n[login];
    }

    async handle(ctx) {
        const m = PREFIX.exec(ctx.path);
        if (!m)
            return false;
        const version = m[1];
        const route = m[2];
        try {
            const user = await ctx.auth.authenticate(ctx.req);
            if (!user) {
                reply(ctx, version, 401, [], 'Unauthorised');
                return true;
            }
            await this.route(ctx, version, route, user);
        } catch (e) {
            if (!(e instanceof HttpError))
                throw e;
            reply(ctx, version, e.status, [], e.message);
        }
        return true;
    }

    async route(ctx, version, route, user) {
        const { method } = ctx.req;
        const cfg = this.state.config;
        if (route === '/cloud/capabilities' && method === 'GET') {
            const caps = { ...cfg.capabilities, core: { ...(cfg.capabilities.core || {}), status: cfg.status } };
            const [major, minor, micro] = String(cfg.status.version || '0.0.0').split('.').map(Number);
            reply(ctx, version, 200, {
                version: { major, minor, micro, string: cfg.status.versionstring, edition: cfg.status.edition,
                    product: cfg.status.product, productversion: cfg.status.productversion },
                capabilities: caps,
            });
            return;
        }
        if (route === '/cloud/user' && method === 'GET') {
            reply(ctx, version, 200, { id: user.login, 'display-name': user.displayName, email: user.email });
            return;
        }
        const nm = /^\/apps\/notifications\/api\/v1\/notifications(?:\/([^/]+))?$/.exec(route);
        if (nm) {
            const list = this.notifications(user.login);
            const id = nm[1] !== undefined ? decodeURIComponent(nm[1]) : null;
            if (method === 'GET') {
                if (id === null) {
                    reply(ctx, version, 200, list);
                    return;
                }
                const n = list.find((x) => String(x.notification_id) === id);
                if (!n)
                    throw new HttpError(404, 'Notification not found');
                reply(ctx, version, 200, n);
                return;
            }
            if (method === 'DELETE') {
                let ids;
                if (id !== null) {
                    ids = [id];
                } else {
                    // The list form: a JSON document whose "ids" are the notifications' ids as strings.
                    const type = (ctx.req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
                    if (type !== 'application/json')
                        throw new HttpError(415, 'The body must be sent as application/json');
                    const body = (await readBody(ctx.req)).toString('utf8');
                    let doc;
                    try {
                        doc = JSON.parse(body);
                    } catch {
                        throw new HttpError(400, 'The body must be JSON with an "ids" array');
                    }
                    if (!doc || !Array.isArray(doc.ids) || !doc.ids.every((x) => typeof x === 'string'))
                        throw new HttpError(400, 'The body must be JSON with an "ids" array of strings');
                    ids = doc.ids;
                }
                const keep = list.filter((x) => !ids.includes(String(x.notification_id)));
                list.splice(0, list.length, ...keep);
                reply(ctx, version, 200, []);
                return;
            }
            throw new HttpError(405, `Method ${method} is not allowed here`);
        }
        throw new HttpError(404, `Unknown OCS endpoint ${route}`);
    }
}
