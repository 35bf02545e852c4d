// The control interface for tests, under /_control/ and answered only on loopback.
import fs from 'node:fs';
import { applyConfig } from './config.js';
import { HttpError, decodeSegments, isLoopback, readJson, send, sendJson } from './http.js';

export const CONTROL_PREFIX = '/_control/';
const CONTROL_BODY_LIMIT = 256 * 1024 * 1024;

export class Control {
    constructor(state) {
        this.state = state;
    }

    space(nameOrId) {
        const store = this.state.store;
        const s = store.space(nameOrId) || [...store.spaces.values()].find((x) => x.folder === nameOrId);
        if (!s)
            throw new HttpError(404, `No space "${nameOrId}"`);
        return s;
    }

    segs(p) {
        return decodeSegments((p || '').split('/').map(encodeURIComponent).join('/'));
    }

    user(login) {
        const u = this.state.auth.userByLogin(login || 'alice');
        if (!u)
            throw new HttpError(404, `No user "${login}"`);
        return u;
    }

    async handle(ctx) {
        const { req, res, path: p } = ctx;
        if (!p.startsWith(CONTROL_PREFIX))
            return false;
        if (!isLoopback(req))
            throw new HttpError(403, 'The control interface answers only on loopback');
        const st = this.state;
        const store = st.store;
        const route = `${req.method} ${p.slice(CONTROL_PREFIX.length)}`;
        // A reset carries whole trees, larger than the bodies of ordinary requests.
        const body = req.method === 'POST' || req.method === 'PUT' ? await readJson(req, CONTROL_BODY_LIMIT) : {};
        const ok = (extra = {}) => sendJson(res, 200, { ok: true, ...extra });
        if (/^(GET|POST) ordivo(\/|$)/.test(route))
            return ok(st.ordivo.control(route, body)), true;
        switch (route) {
        case 'GET ping':
            return ok({ base: ctx.base }), true;
        case 'POST other-origin':
            return ok({ base: await st.otherOrigin() }), true;
        case 'POST reset':
            st.faults.clear();
            st.log.clear();
            st.ordivo.reset();
            st.resetNotifications();
            store.reset({ fromDir: body.fromDir, spaces: body.spaces });
            return ok(), true;
        case 'POST rescan':
            for (const s of store.spaces.values())
                store.scan(s);
            return ok(), true;
        case 'GET faults':
            return sendJson(res, 200, { faults: st.faults.list() }), true;
        case 'POST faults':
            return ok({ id: st.faults.add(body) }), true;
        case 'DELETE faults':
            st.faults.clear();
            return ok(), true;
        case 'GET log': {
            const since = Number(ctx.query.get('since') || 0);
            const entries = st.log.since(since);
            return sendJson(res, 200, { entries, last: st.log.seq }), true;
        }
        case 'DELETE log':
            st.log.clear();
            return ok(), true;
        case 'POST file':
            return ok(this.changeFile(body)), true;
        case 'GET meta': {
            const space = this.space(ctx.query.get('space'));
            const e = store.entry(space, this.segs(ctx.query.get('path')));
            if (!e)
                throw new HttpError(404, 'No such entry');
            return sendJson(res, 200, {
                fileId: e.meta.fileId, etag: e.meta.etag, isDir: e.isDir, size: store.treeSize(e),
                mtime: Math.floor(e.st.mtimeMs / 1000), permissions: store.permissions(e),
                checksums: await store.checksums(e),
            }), true;
        }
        case 'POST permissions': {
            const space = this.space(body.space);
            const key = store.key(space, this.segs(body.path));
            if (body.permissions === null || body.permissions === undefined)
                store.permissionOverrides.delete(key);
            else
                store.permissionOverrides.set(key, String(body.permissions));
            store.touch(space, this.segs(body.path));
            return ok(), true;
        }
        case 'POST lock': {
            const space = this.space(body.space);
            const key = store.key(space, this.segs(body.path));
            if (body.locked === false)
                store.locks.delete(key);
            else
                store.locks.set(key, true);
            return ok(), true;
        }
        case 'POST quota': {
            const space = this.space(body.space);
            space.quota = body.quota === null || body.quota === undefined ? null : Number(body.quota);
            return ok(), true;
        }
        case 'POST config':
            st.setConfig(applyConfig(st.config, body));
            return ok(), true;
        case 'GET notifications':
            return sendJson(res, 200, { notifications: st.ocs.notifications(this.user(ctx.query.get('user')).login) }), true;
        case 'POST notifications': {
            const list = st.ocs.notifications(this.user(body.user).login);
            const n = {
                // As a real server lists them: ids are numbers unless a test gives a string.
                notification_id: body.notification_id ?? st.nextNotificationId++,
                app: body.app || 'test', user: this.user(body.user).login,
                datetime: new Date().toISOString(), object_type: body.object_type || 'test', object_id: body.object_id || '',
                subject: body.subject || '', message: body.message || '', link: body.link || '', actions: body.actions || [],
            };
            list.push(n);
            return ok({ notification_id: n.notification_id }), true;
        }
        case 'POST tokens':
            return sendJson(res, 200, await st.oidc.mintTokens(this.user(body.user))), true;
        case 'POST space-image': {
            const space = this.space(body.space);
            st.graph.setImage(space, body.base64 ? Buffer.from(body.base64, 'base64') : fs.readFileSync(st.graph.image(space).file));
            return ok(), true;
        }
        case 'GET stats':
            return sendJson(res, 200, { memory: process.memoryUsage(), maxRssBytes: process.resourceUsage().maxRSS * 1024 }), true;
        case 'GET certificate':
            if (!st.certFile)
                throw new HttpError(404, 'The server does not serve TLS');
            return send(res, 200, fs.readFileSync(st.certFile), { 'Content-Type': 'application/x-pem-file' }), true;
        default:
            throw new HttpError(404, `Unknown control call ${route}`);
        }
    }

    // A change made by another device: write, make a folder, delete or move, through the store so
    // that ids and ETags behave as they would for a real change.
    changeFile(body) {
        const store = this.state.store;
        const space = this.space(body.space);
        const segs = this.segs(body.path);
        if (segs.length === 0)
            throw new HttpError(400, 'The space root cannot be changed this way');
        const parent = segs.slice(0, -1);
        const ensureParent = () => {
            for (let i = 1; i <= parent.length; i++) {
                if (!store.entry(space, parent.slice(0, i)))
                    store.mkdir(space, parent.slice(0, i));
            }
        };
        // What a write or deletion finds in place, read in the same step as the change, so that an upload
        // landing just before is named too: the first line of each file at or below the path.
        let found;
        if (body.delete) {
            if (!store.entry(space, segs))
                throw new HttpError(404, 'No such entry');
            found = firstLines(store.abs(space, segs));
            store.remove(space, segs);
        } else if (body.moveTo !== undefined) {
            const to = this.segs(body.moveTo);
            if (!store.entry(space, segs))
                throw new HttpError(404, 'No such entry');
            if (store.entry(space, to))
                throw new HttpError(409, 'The destination exists');
            store.move(space, segs, to);
        } else if (body.mkdir) {
            ensureParent();
            if (!store.entry(space, segs))
                store.mkdir(space, segs);
        } else {
            ensureParent();
            const data = body.base64 !== undefined ? Buffer.from(body.base64, 'base64') : Buffer.from(body.content ?? '', 'utf8');
            const e = store.entry(space, segs);
            if (e && e.isDir)
                throw new HttpError(409, 'A folder is in the way');
            found = e ? firstLines(e.abs) : [];
            store.writeBuffer(space, segs, data, { mtime: body.mtime ?? Math.floor(Date.now() / 1000) });
        }
        const e = store.entry(space, body.moveTo !== undefined ? this.segs(body.moveTo) : segs);
        const answer = e ? { fileId: e.meta.fileId, etag: e.meta.etag } : {};
        return found ? { ...answer, found } : answer;
    }
}

function firstLines(abs) {
    const st = fs.lstatSync(abs);
    if (st.isDirectory())
        return fs.readdirSync(abs).sort().flatMap((name) => firstLines(`${abs}/${name}`));
    if (!st.isFile())
        return [];
    const fd = fs.openSync(abs, 'r');
    try {
        const head = Buffer.alloc(64);
        const n = fs.readSync(fd, head, 0, head.length, 0);
        return [head.subarray(0, n).toString('latin1').split('\n')[0]];
    } finally {
        fs.closeSync(fd);
    }
}
