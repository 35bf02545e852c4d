// Faults that tests inject: a rule matches by method and path pattern and changes the answer: another
// status and body, extra or missing headers, a stall, a dropped connection, a reordered listing,
// properties left out of a listing, entries added to a listing, a Range header that the server ignores, or
// another device's change made while the request is held.
import { HttpError } from './http.js';

const KNOWN = new Set(['method', 'path', 'status', 'body', 'headers', 'removeHeaders', 'stallMs', 'stall', 'drop',
    'dropAfterBytes', 'stallAfterBytes', 'reorder', 'removeProps', 'extraEntries', 'ignoreRange', 'change', 'times']);

export class Faults {
    constructor() {
        this.rules = [];
        this.nextId = 1;
        this.stalled = new Set();
    }

    add(rule) {
        for (const k of Object.keys(rule)) {
            if (!KNOWN.has(k))
                throw new HttpError(400, `Unknown fault field "${k}"`);
        }
        let re = null;
        if (rule.path !== undefined) {
            try {
                re = new RegExp(rule.path);
            } catch (e) {
                throw new HttpError(400, `Invalid path pattern: ${e.message}`);
            }
        }
        if (rule.status !== undefined && !(Number.isInteger(rule.status) && rule.status >= 100 && rule.status <= 599))
            throw new HttpError(400, 'Fault status must be an HTTP status code');
        if (rule.removeProps !== undefined && !(Array.isArray(rule.removeProps) && rule.removeProps.every((n) => typeof n === 'string')))
            throw new HttpError(400, 'Fault "removeProps" must be a list of property names');
        if (rule.extraEntries !== undefined && !(Array.isArray(rule.extraEntries) && rule.extraEntries.every((n) => typeof n === 'string')))
            throw new HttpError(400, 'Fault "extraEntries" must be a list of href tails');
        if (rule.change !== undefined && (typeof rule.change !== 'object' || rule.change === null || Array.isArray(rule.change)))
            throw new HttpError(400, 'Fault "change" must be an object as for POST file');
        const times = rule.times === undefined ? 1 : rule.times;
        if (times !== 'always' && !(Number.isInteger(times) && times > 0))
            throw new HttpError(400, 'Fault "times" must be a positive integer or "always"');
        const r = { ...rule, id: this.nextId++, re, remaining: times, hits: 0 };
        this.rules.push(r);
        return r.id;
    }

    list() {
        return this.rules.map(({ re, ...r }) => r);
    }

    remove(id) {
        this.rules = this.rules.filter((r) => r.id !== id);
    }

    clear() {
        this.rules = [];
        for (const res of this.stalled)
            res.destroy();
        this.stalled.clear();
    }

    // The first rule that matches the request, counted as used.
    take(method, path) {
        for (const r of this.rules) {
            if (r.method && r.method !== '*' && r.method.toUpperCase() !== method)
                continue;
            if (r.re && !r.re.test(path))
                continue;
            r.hits++;
            if (r.remaining !== 'always' && --r.remaining <= 0)
                this.rules = this.rules.filter((x) => x !== r);
            return r;
        }
        return null;
    }

    // Applies the parts of a rule that act before the request is handled. Returns true when the
    // request has been answered (or dropped) by the fault itself.
    async before(rule, req, res) {
        if (rule.drop) {
            req.socket.destroy();
            return true;
        }
        if (rule.stall && rule.stallMs === undefined) {
            this.stalled.add(res);
            res.on('close', () => this.stalled.delete(res));
            return true;
        }
        if (rule.stallMs)
            await new Promise((r) => setTimeout(r, rule.stallMs));
        if (rule.ignoreRange) {
            // A server that does not do ranges answers with the whole file.
            delete req.headers.range;
            delete req.headers['if-range'];
        }
        wrapResponse(rule, req, res, this.stalled);
        if (rule.status !== undefined) {
            req.resume();
            const body = Buffer.from(rule.body ?? '', 'utf8');
            const headers = { 'Content-Length': body.length };
            if (body.length)
                headers['Content-Type'] = rule.body.trimStart().startsWith('<') ? 'application/xml; charset=utf-8' : 'text/plain; charset=utf-8';
            res.writeHead(rule.status, headers);
            res.end(body);
            return true;
        }
        return false;
    }
}

function wrapResponse(rule, req, res, stalled) {
    const extra = rule.headers || {};
    const remove = (rule.removeHeaders || []).map((h) => h.toLowerCase());
    if (Object.keys(extra).length || remove.length) {
        const writeHead = res.writeHead;
        res.writeHead = function (status, ...args) {
            let headers = args.length && typeof args[args.length - 1] === 'object' ? args.pop() : null;
            if (headers) {
                if (Array.isArray(headers)) {
                    const flat = Array.isArray(headers[0]) ? headers.flat() : headers;
                    const obj = {};
                    for (let i = 0; i < flat.length; i += 2)
                        obj[flat[i]] = flat[i + 1];
                    headers = obj;
                }
                headers = Object.fromEntries(Object.entries(headers).filter(([k]) => !remove.includes(k.toLowerCase())));
            }
            for (const h of remove)
                res.removeHeader(h);
            for (const [k, v] of Object.entries(extra)) {
                if (headers)
                    headers = Object.fromEntries(Object.entries(headers).filter(([h]) => h.toLowerCase() !== k.toLowerCase()));
                res.setHeader(k, v);
            }
            return headers ? writeHead.call(this, status, ...args, headers) : writeHead.call(this, status, ...args);
        };
    }
    if (rule.dropAfterBytes !== undefined || rule.stallAfterBytes !== undefined) {
        // After the limit the connection is closed, or kept open without another byte until the faults are
        // cleared.
        const stall = rule.dropAfterBytes === undefined;
        const limit = stall ? rule.stallAfterBytes : rule.dropAfterBytes;
        const stop = () => {
            if (stall) {
                stalled.add(res);
                res.on('close', () => stalled.delete(res));
            } else {
                setImmediate(() => req.socket.destroy());
            }
        };
        let sent = 0;
        const write = res.write;
        const end = res.end;
        const cut = (chunk, encoding) => {
            if (chunk === undefined || chunk === null || typeof chunk === 'function')
                return true;
            const buf = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, typeof encoding === 'string' ? encoding : 'utf8');
            const room = limit - sent;
            if (buf.length < room) {
                sent += buf.length;
                return write.call(res, buf);
            }
            write.call(res, buf.subarray(0, Math.max(0, room)));
            sent = limit;
            stop();
            return false;
        };
        res.write = (chunk, encoding, cb) => cut(chunk, encoding);
        res.end = (chunk, encoding, cb) => {
            if (chunk !== undefined && typeof chunk !== 'function' && sent < limit) {
                const buf = Buffer.isBuffer(chunk) ? chunk : Buffer.from(chunk, typeof encoding === 'string' ? encoding : 'utf8');
                if (sent + buf.length <= limit) {
                    return end.call(res, buf);
                }
                cut(buf);
                return res;
            }
            if (sent >= limit) {
                stop();
                return res;
            }
            return end.call(res);
        };
    }
}
