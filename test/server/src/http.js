// Small helpers shared by the protocol modules.
import { PRIVATE_NS } from './config.js';

export class HttpError extends Error {
    constructor(status, message, extra = {}) {
        super(message);
        this.status = status;
        this.headers = extra.headers || {};
        this.davError = extra.davError;
    }
}

export function xmlEscape(s) {
    return String(s).replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);
}

export function send(res, status, body = '', headers = {}) {
    if (res.headersSent) {
        res.end();
        return;
    }
    const buf = Buffer.isBuffer(body) ? body : Buffer.from(String(body), 'utf8');
    const h = { ...headers };
    if (status !== 204 && status !== 304)
        h['Content-Length'] = buf.length;
    res.writeHead(status, h);
    res.end(status === 204 || status === 304 ? undefined : buf);
}

export function sendJson(res, status, obj, headers = {}) {
    send(res, status, JSON.stringify(obj), { 'Content-Type': 'application/json; charset=utf-8', ...headers });
}

const EXCEPTIONS = {
    400: 'BadRequest', 401: 'NotAuthenticated', 403: 'Forbidden', 404: 'NotFound', 405: 'MethodNotAllowed',
    409: 'Conflict', 412: 'PreconditionFailed', 415: 'UnsupportedMediaType', 416: 'RequestedRangeNotSatisfiable',
    423: 'Locked', 500: 'InternalServerError', 501: 'NotImplemented', 502: 'BadGateway', 503: 'ServiceUnavailable',
    507: 'InsufficientStorage',
};

// The WebDAV error body, in the form the client's error-message reader understands.
export function davErrorBody(status, message, davError) {
    const exc = `Sabre\\DAV\\Exception\\${EXCEPTIONS[status] || 'Exception'}`;
    return '<?xml version="1.0" encoding="utf-8"?>\n'
        + `<d:error xmlns:d="DAV:" xmlns:s="${PRIVATE_NS}">`
        + (davError ? `<d:${davError}/>` : '')
        + `<s:exception>${xmlEscape(exc)}</s:exception><s:message>${xmlEscape(message)}</s:message></d:error>\n`;
}

export function sendDavError(res, status, message, headers = {}, davError) {
    send(res, status, davErrorBody(status, message, davError), { 'Content-Type': 'application/xml; charset=utf-8', ...headers });
}

// Reads a small request body completely; larger ones are refused.
export function readBody(req, limit = 4 * 1024 * 1024) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        req.on('data', (c) => {
            size += c.length;
            if (size > limit) {
                reject(new HttpError(413, 'Request body too large'));
                req.destroy();
                return;
            }
            chunks.push(c);
        });
        req.on('end', () => resolve(Buffer.concat(chunks)));
        req.on('error', reject);
    });
}

export async function readJson(req, limit) {
    const body = await readBody(req, limit);
    if (body.length === 0)
        return {};
    try {
        return JSON.parse(body.toString('utf8'));
    } catch (e) {
        throw new HttpError(400, `Invalid JSON body: ${e.message}`);
    }
}

export async function readForm(req) {
    const body = (await readBody(req)).toString('utf8');
    return Object.fromEntries(new URLSearchParams(body));
}

// The base URL of the server as the client reached it.
export function baseUrlOf(req, tls) {
    const host = req.headers.host || `127.0.0.1:${req.socket.localPort}`;
    return `${tls ? 'https' : 'http'}://${host}/`;
}

// The base of a URL the server names in a reply (kind "webDav", "spaceImages" or "tus"): the base the client
// reached, unless the configuration's "urlBases" puts that kind elsewhere.
export function linkBase(ctx, kind) {
    const bases = ctx.config.urlBases || {};
    return bases[kind] || ctx.base;
}

// Splits a raw request path into decoded segments; refuses dot segments and undecodable escapes.
export function decodeSegments(rawPath) {
    return pathSegments(rawPath, (p) => {
        try {
            return decodeURIComponent(p);
        } catch {
            throw new HttpError(400, 'Malformed percent-encoding in path');
        }
    });
}

// The segments of a path given as plain text (a TUS "filename"), taken as they stand: a "%" is a "%".
export function plainSegments(text) {
    return pathSegments(text, (p) => p);
}

function pathSegments(rawPath, decode) {
    const parts = rawPath.split('/').filter((p, i, a) => !(p === '' && (i === 0 || i === a.length - 1)));
    return parts.map((p) => {
        const s = decode(p);
        if (s === '' || s === '.' || s === '..' || s.includes('/') || s.includes('\0'))
            throw new HttpError(400, `Invalid path segment "${p}"`);
        return s;
    });
}

export function encodePath(segments) {
    return segments.map((s) => encodeURIComponent(s)).join('/');
}

export function isLoopback(req) {
    const a = req.socket.remoteAddress || '';
    return a === '127.0.0.1' || a === '::1' || a === '::ffff:127.0.0.1';
}
