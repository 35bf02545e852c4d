// WebDAV of each space under /dav/spaces/<space id>/: PROPFIND, GET/HEAD with ranges, PUT with
// checksums and modification times, DELETE, MKCOL, MOVE and COPY.
import fs from 'node:fs';
import { pipeline } from 'node:stream/promises';
import { ALGORITHMS, ChecksumStream, formatChecksums, parseChecksumHeader } from './checksums.js';
import { PRIVATE_NS, checksChecksums } from './config.js';
import { HttpError, decodeSegments, encodePath, readBody, send, xmlEscape } from './http.js';
import { parseXml } from './xml.js';

export const DAV_PREFIX = '/dav/spaces/';

export function davHref(space, segs, isDir) {
    const p = `${DAV_PREFIX}${encodeURIComponent(space.id)}/${encodePath(segs)}`;
    return isDir && segs.length ? `${p}/` : p;
}

const quote = (etag) => `"${etag}"`;

const MIME = {
    txt: 'text/plain', md: 'text/markdown', html: 'text/html', json: 'application/json', xml: 'application/xml',
    png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', pdf: 'application/pdf',
    zip: 'application/zip', docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
};

function mimeType(name) {
    const i = name.lastIndexOf('.');
    return (i > 0 && MIME[name.slice(i + 1).toLowerCase()]) || 'application/octet-stream';
}

// An entity tag as the server lists it: strong by default; the configuration key "listedEtags" lists it weak
// ("weak": W/"x") or with a suffix ("gzip": "x-gzip"), as some servers do.
export function listedEtag(store, etag) {
    switch (store.config && store.config.listedEtags) {
    case 'weak': return `W/"${etag}"`;
    case 'gzip': return `"${etag}-gzip"`;
    default: return quote(etag);
    }
}

// The checksum types the server reports, in listings and downloads: the configuration key "listedChecksums".
function listedChecksums(store) {
    return (store.config && store.config.listedChecksums) || ALGORITHMS;
}

// Entity tags of an If-Match or If-None-Match header, as sent; "*" stands for any.
function parseEtagList(value) {
    if (value === undefined)
        return null;
    if (value.trim() === '*')
        return '*';
    return value.split(',').map((t) => t.trim()).filter(Boolean);
}

const opaqueTag = (t) => t.replace(/^W\//, '');

export function checkPreconditions(store, req, e) {
    const ifMatch = parseEtagList(req.headers['if-match']);
    if (ifMatch !== null) {
        // Compared strongly, as HTTP says: the tag exactly as listed, and a weak tag never matches.
        const listed = e && listedEtag(store, e.meta.etag);
        const matches = (t) => !listed.startsWith('W/') && t === listed;
        if (!e || (ifMatch !== '*' && !ifMatch.some(matches)))
            throw new HttpError(412, 'Precondition Failed: the entity tag does not match');
    }
    const ifNone = parseEtagList(req.headers['if-none-match']);
    // Compared weakly, and lenient about the quotes.
    const unquote = (t) => opaqueTag(t).replace(/^"(.*)"$/, '$1');
    if (ifNone !== null && e && (ifNone === '*' || ifNone.map(unquote).includes(e.meta.etag)
        || ifNone.map(opaqueTag).includes(opaqueTag(listedEtag(store, e.meta.etag))))) {
        if (req.method === 'GET' || req.method === 'HEAD')
            return 304;
        throw new HttpError(412, 'Precondition Failed: the resource exists');
    }
    return 0;
}

// The properties of an entry that a fault adds to a listing: a folder when its href ends in "/", else an empty
// file; ids and ETags that no stored entry has.
function oddProperties(raw, index) {
    const isDir = raw.endsWith('/');
    const p = new Map();
    p.set('DAV: resourcetype', isDir ? '<d:collection/>' : '');
    p.set('DAV: getetag', xmlEscape(quote(`odd-${index}`)));
    p.set('DAV: getlastmodified', new Date(Math.floor(Date.now() / 1000) * 1000).toUTCString());
    if (!isDir)
        p.set('DAV: getcontentlength', '0');
    p.set(`${PRIVATE_NS} id`, `odd-${index}`);
    p.set(`${PRIVATE_NS} fileid`, `odd-${index}`);
    p.set(`${PRIVATE_NS} permissions`, isDir ? 'RDNVCK' : 'RDNVW');
    p.set(`${PRIVATE_NS} size`, '0');
    return p;
}

export class WebDav {
    constructor(store, config) {
        this.store = store;
        this.config = config;
    }

    async handle(ctx) {
        const m = ctx.req.method;
        switch (m) {
        case 'OPTIONS': return this.options(ctx);
        case 'PROPFIND': return this.propfind(ctx);
        case 'GET': case 'HEAD': return this.get(ctx);
        case 'PUT': return this.put(ctx);
        case 'DELETE': return this.delete(ctx);
        case 'MKCOL': return this.mkcol(ctx);
        case 'MOVE': case 'COPY': return this.moveCopy(ctx);
        default:
            throw new HttpError(501, `Method ${m} is not implemented`);
        }
    }

    options(ctx) {
        send(ctx.res, 200, '', {
            DAV: '1',
            Allow: 'OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, MKCOL, MOVE, COPY, POST',
            'Accept-Ranges': 'bytes',
        });
    }

    // ----- PROPFIND -----

    parsePropfind(body) {
        if (body.trim() === '')
            return { all: true };
        let root;
        try {
            root = parseXml(body);
        } catch (e) {
            throw new HttpError(400, `Invalid XML in the PROPFIND body: ${e.message}`);
        }
        if (root.ns !== 'DAV:' || root.name !== 'propfind')
            throw new HttpError(400, 'The PROPFIND body must be a DAV: propfind element');
        const child = root.children.find((c) => c.ns === 'DAV:');
        if (!child || child.name === 'allprop')
            return { all: true };
        if (child.name === 'propname')
            return { names: true };
        if (child.name === 'prop')
            return { props: child.children.map((c) => ({ ns: c.ns, name: c.name })) };
        throw new HttpError(400, `Unexpected element ${child.name} in propfind`);
    }

    // Property values of an entry, keyed by namespace and local name, as XML fragments.
    async properties(ctx, e) {
        const store = this.store;
        const p = new Map();
        const dav = (n, v) => p.set(`DAV: ${n}`, v);
        const own = (n, v) => p.set(`${PRIVATE_NS} ${n}`, v);
        dav('resourcetype', e.isDir ? '<d:collection/>' : '');
        dav('getetag', xmlEscape(listedEtag(store, e.meta.etag)));
        dav('getlastmodified', new Date(Math.floor(e.st.mtimeMs / 1000) * 1000).toUTCString());
        if (!e.isDir) {
            dav('getcontentlength', String(e.st.size));
            dav('getcontenttype', mimeType(e.segs[e.segs.length - 1] || ''));
        } else if (e.space.quota !== null && e.space.quota !== undefined) {
            const used = store.usedBytes(e.space);
            dav('quota-used-bytes', String(used));
            dav('quota-available-bytes', String(Math.max(0, e.space.quota - used)));
        }
        own('id', xmlEscape(e.meta.fileId));
        own('fileid', xmlEscape(e.meta.fileId));
        own('permissions', xmlEscape(store.permissions(e)));
        own('size', String(store.treeSize(e)));
        own('privatelink', xmlEscape(`${ctx.base}f/${encodeURIComponent(e.meta.fileId)}`));
        if (!e.isDir) {
            const sums = await store.checksums(e);
            own('checksums', `<oc:checksum>${xmlEscape(formatChecksums(sums, listedChecksums(store)))}</oc:checksum>`);
        }
        return p;
    }

    async propfind(ctx) {
        const { req, res, space, segs } = ctx;
        const depth = req.headers.depth === undefined ? 'infinity' : req.headers.depth.toLowerCase();
        if (depth !== '0' && depth !== '1') {
            throw new HttpError(403, 'PROPFIND with depth infinity is not supported', { davError: 'propfind-finite-depth' });
        }
        const query = this.parsePropfind((await readBody(req)).toString('utf8'));
        const e = this.store.entry(space, segs);
        if (!e)
            throw new HttpError(404, 'Not Found: the resource does not exist');
        const entries = [e];
        if (depth === '1' && e.isDir)
            entries.push(...this.store.children(space, segs));
        if (ctx.fault && ctx.fault.reorder)
            entries.reverse();
        const minimal = /\breturn=minimal\b/.test(req.headers.prefer || '');
        const parts = ['<?xml version="1.0" encoding="utf-8"?>\n',
            `<d:multistatus xmlns:d="DAV:" xmlns:oc="${PRIVATE_NS}">`];
        const removed = new Set(ctx.fault && ctx.fault.removeProps ? ctx.fault.removeProps : []);
        const listed = [];
        for (const ent of entries)
            listed.push([xmlEscape(davHref(space, ent.segs, ent.isDir)), await this.properties(ctx, ent)]);
        if (ctx.fault && ctx.fault.extraEntries) {
            // Entries no real folder holds, listed after the folder's href as they are (not encoded again).
            const folderHref = davHref(space, segs, true).replace(/\/?$/, '/');
            ctx.fault.extraEntries.forEach((raw, i) => listed.push([xmlEscape(folderHref + raw), oddProperties(raw, i)]));
        }
        for (const [href, props] of listed) {
            for (const k of [...props.keys()]) {
                if (removed.has(k.slice(k.indexOf(' ') + 1)))
                    props.delete(k);
            }
            parts.push(`<d:response><d:href>${href}</d:href>`);
            const found = [];
            const missing = [];
            if (query.props) {
                for (const q of query.props) {
                    const v = props.get(`${q.ns} ${q.name}`);
                    (v === undefined ? missing : found).push([q, v]);
                }
            } else {
                for (const [k, v] of props) {
                    const i = k.indexOf(' ');
                    found.push([{ ns: k.slice(0, i), name: k.slice(i + 1) }, query.names ? '' : v]);
                }
            }
            const el = (q, v) => {
                if (q.ns === 'DAV:')
                    return v === '' ? `<d:${q.name}/>` : `<d:${q.name}>${v}</d:${q.name}>`;
                if (q.ns === PRIVATE_NS)
                    return v === '' ? `<oc:${q.name}/>` : `<oc:${q.name}>${v}</oc:${q.name}>`;
                return `<x:${q.name} xmlns:x="${xmlEscape(q.ns)}"/>`;
            };
            if (found.length) {
                parts.push('<d:propstat><d:prop>', ...found.map(([q, v]) => el(q, v)),
                    '</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>');
            }
            if (missing.length && !minimal) {
                parts.push('<d:propstat><d:prop>', ...missing.map(([q]) => el(q, '')),
                    '</d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>');
            }
            parts.push('</d:response>');
        }
        parts.push('</d:multistatus>\n');
        const headers = { 'Content-Type': 'application/xml; charset=utf-8', DAV: '1' };
        if (minimal)
            headers['Preference-Applied'] = 'return=minimal';
        send(res, 207, parts.join(''), headers);
    }

    // ----- GET and HEAD -----

    async get(ctx) {
        const { req, res, space, segs } = ctx;
        const e = this.store.entry(space, segs);
        if (!e)
            throw new HttpError(404, 'Not Found: the resource does not exist');
        if (e.isDir)
            throw new HttpError(405, 'GET is not allowed on a collection', { headers: { Allow: 'OPTIONS, PROPFIND, MKCOL, DELETE, MOVE, COPY' } });
        // Opened in the same step as the lookup: the headers and the body are of one version, even when
        // the file is replaced or removed while it is sent.
        const file = { fd: fs.openSync(e.abs, 'r') };
        try {
            await this.sendFile(ctx, e, file);
        } finally {
            // The body's stream closes it once it has it.
            if (file.fd !== null)
                fs.closeSync(file.fd);
        }
    }

    async sendFile(ctx, e, file) {
        const { fd } = file;
        const { req, res, segs } = ctx;
        const sums = await this.store.checksums(e, fd);
        const headers = {
            ETag: listedEtag(this.store, e.meta.etag),
            'HV-ETag': listedEtag(this.store, e.meta.etag),
            'HV-FileId': e.meta.fileId,
            'HV-Checksum': formatChecksums(sums, listedChecksums(this.store)).split(' ')[0],
            'Last-Modified': new Date(Math.floor(e.st.mtimeMs / 1000) * 1000).toUTCString(),
            'Content-Type': mimeType(segs[segs.length - 1]),
            'Accept-Ranges': 'bytes',
        };
        if (checkPreconditions(this.store, req, e) === 304) {
            send(res, 304, '', headers);
            return;
        }
        const size = e.st.size;
        let start = 0;
        let end = size - 1;
        let status = 200;
        const range = req.headers.range;
        const ifRange = req.headers['if-range'];
        const rangeApplies = range && (!ifRange || ifRange.replace(/^"(.*)"$/, '$1') === e.meta.etag);
        if (rangeApplies) {
            const m = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
            if (m && (m[1] !== '' || m[2] !== '')) {
                if (m[1] === '') {
                    start = Math.max(0, size - Number(m[2]));
                } else {
                    start = Number(m[1]);
                    if (m[2] !== '')
                        end = Math.min(end, Number(m[2]));
                }
                if (start >= size || start > end) {
                    send(res, 416, '', { ...headers, 'Content-Range': `bytes */${size}` });
                    return;
                }
                status = 206;
                headers['Content-Range'] = `bytes ${start}-${end}/${size}`;
            } else if (!m) {
                throw new HttpError(400, `Malformed Range header "${range}"`);
            }
        }
        headers['Content-Length'] = size === 0 ? 0 : end - start + 1;
        res.writeHead(status, headers);
        if (req.method === 'HEAD' || size === 0) {
            res.end();
            return;
        }
        file.fd = null;
        await pipeline(fs.createReadStream(e.abs, { fd, start, end }), res);
    }

    // ----- PUT -----

    parent(space, segs) {
        return parentFolder(this.store, space, segs);
    }

    async put(ctx) {
        const { req, res, space, segs } = ctx;
        const store = this.store;
        const e = writableFile(store, req, space, segs);

        const contentLength = req.headers['content-length'] !== undefined ? Number(req.headers['content-length']) : null;
        const totalHeader = req.headers['hv-total-length'];
        if (totalHeader !== undefined && (!/^\d+$/.test(totalHeader) || (contentLength !== null && Number(totalHeader) !== contentLength)))
            throw new HttpError(400, 'Bad Request: HV-Total-Length does not match the body');
        const mtime = parseMtime(req.headers['x-hv-mtime'], this.config);
        const wanted = parseChecksumHeader(req.headers['hv-checksum']);
        if (wanted && (wanted.invalid || !['SHA1', 'MD5', 'ADLER32'].includes(wanted.algorithm)))
            throw new HttpError(400, `Bad Request: unsupported checksum "${req.headers['hv-checksum']}"`);
        const expected = contentLength ?? (totalHeader !== undefined ? Number(totalHeader) : null);
        if (expected !== null)
            store.checkQuota(space, expected - (e ? e.st.size : 0));

        const tmp = store.tempFile();
        const cs = new ChecksumStream();
        try {
            await pipeline(req, cs, fs.createWriteStream(tmp));
        } catch (err) {
            fs.rmSync(tmp, { force: true });
            throw new HttpError(400, `Upload interrupted: ${err.message}`);
        }
        try {
            if (expected !== null && cs.bytes !== expected)
                throw new HttpError(400, `Bad Request: received ${cs.bytes} bytes, expected ${expected}`);
            const sums = cs.digests();
            if (wanted && checksChecksums(store.config) && sums[wanted.algorithm] !== wanted.value) {
                throw new HttpError(400, `The computed checksum does not match the one received from the client (${wanted.algorithm}:${sums[wanted.algorithm]})`);
            }
            if (expected === null)
                store.checkQuota(space, cs.bytes - (e ? e.st.size : 0));
            // Another writer may have been faster while the body came in.
            checkPreconditions(this.store, req, store.entry(space, segs));
            const { created, meta } = store.commitFile(space, segs, tmp, { mtime, sums });
            const headers = {
                ETag: listedEtag(store, meta.etag),
                'HV-ETag': listedEtag(store, meta.etag),
                'HV-FileId': meta.fileId,
                'HV-Perm': store.permissions(store.entry(space, segs)),
            };
            // Only for a time that the file holds: a file system keeps a range (ext4 from 1901-12-13 on).
            if (mtime !== null && Math.floor(store.entry(space, segs).st.mtimeMs / 1000) === mtime)
                headers['X-HV-Mtime'] = 'accepted';
            send(res, created ? 201 : 204, '', headers);
        } finally {
            fs.rmSync(tmp, { force: true });
        }
    }

    // ----- DELETE, MKCOL -----

    async delete(ctx) {
        const { req, res, space, segs } = ctx;
        if (ctx.rawUrl.includes('#'))
            throw new HttpError(400, 'Bad Request: the request URI carries a fragment');
        const e = this.store.entry(space, segs);
        if (!e)
            throw new HttpError(404, 'Not Found: the resource does not exist');
        if (segs.length === 0)
            throw new HttpError(403, 'Forbidden: the space root cannot be deleted');
        this.store.checkLock(space, segs);
        this.store.requirePermission(e, 'D', 'delete this entry');
        checkPreconditions(this.store, req, e);
        this.store.remove(space, segs);
        send(res, 204);
    }

    async mkcol(ctx) {
        const { req, res, space, segs } = ctx;
        const body = await readBody(req);
        if (body.length > 0)
            throw new HttpError(415, 'Unsupported Media Type: MKCOL with a body');
        if (this.store.entry(space, segs))
            throw new HttpError(405, 'Method Not Allowed: the resource exists already');
        const parent = this.parent(space, segs);
        this.store.checkLock(space, segs.slice(0, -1));
        this.store.requirePermission(parent, 'K', 'add folders to this folder');
        const m = this.store.mkdir(space, segs);
        send(res, 201, '', { 'HV-FileId': m.fileId, ETag: listedEtag(this.store, m.etag) });
    }

    // ----- MOVE and COPY -----

    destination(ctx) {
        const raw = ctx.req.headers.destination;
        if (!raw)
            throw new HttpError(400, 'Bad Request: no Destination header');
        let p = raw;
        if (/^[a-z][a-z0-9+.-]*:\/\//i.test(raw)) {
            try {
                p = new URL(raw).pathname;
            } catch {
                throw new HttpError(400, 'Bad Request: malformed Destination');
            }
        }
        p = p.split('?')[0];
        const segs = decodeSegments(p);
        if (segs.length < 3 || segs[0] !== 'dav' || segs[1] !== 'spaces')
            throw new HttpError(502, 'Bad Gateway: the destination is not in a space');
        if (segs[2] !== ctx.space.id)
            throw new HttpError(502, 'Bad Gateway: moving or copying between spaces is not supported');
        return segs.slice(3);
    }

    async moveCopy(ctx) {
        const { req, res, space, segs } = ctx;
        const isMove = req.method === 'MOVE';
        const store = this.store;
        const src = store.entry(space, segs);
        if (!src)
            throw new HttpError(404, 'Not Found: the source does not exist');
        if (segs.length === 0)
            throw new HttpError(403, 'Forbidden: the space root cannot be moved or copied');
        const to = this.destination(ctx);
        if (to.length === 0)
            throw new HttpError(403, 'Forbidden: the destination is the space root');
        const same = to.length === segs.length && to.every((s, i) => s === segs[i]);
        if (same)
            throw new HttpError(403, 'Forbidden: source and destination are the same');
        if (to.length > segs.length && segs.every((s, i) => s === to[i]))
            throw new HttpError(409, 'Conflict: the destination lies inside the source');
        const depth = (req.headers.depth || 'infinity').toLowerCase();
        if (isMove ? depth !== 'infinity' : depth !== 'infinity' && depth !== '0')
            throw new HttpError(400, `Bad Request: Depth ${depth} is not allowed for ${req.method}`);
        const overwrite = (req.headers.overwrite || 'T').toUpperCase();
        if (overwrite !== 'T' && overwrite !== 'F')
            throw new HttpError(400, 'Bad Request: Overwrite must be T or F');
        const destParent = this.parent(space, to);
        const dest = store.entry(space, to);
        if (dest && overwrite === 'F')
            throw new HttpError(412, 'Precondition Failed: the destination exists');
        if (isMove)
            store.checkLock(space, segs);
        store.checkLock(space, to);
        checkPreconditions(this.store, req, src);
        if (isMove) {
            const sameParent = to.length === segs.length && to.slice(0, -1).every((s, i) => s === segs[i]);
            store.requirePermission(src, sameParent ? 'N' : 'V', sameParent ? 'rename this entry' : 'move this entry');
        }
        store.requirePermission(destParent, src.isDir ? 'K' : 'C', src.isDir ? 'add folders there' : 'add files there');
        if (!isMove)
            store.checkQuota(space, store.treeSize(src) - (dest ? store.treeSize(dest) : 0));
        if (dest)
            store.remove(space, to);
        if (isMove)
            store.move(space, segs, to);
        else
            store.copy(space, segs, to, depth === '0');
        const moved = store.entry(space, to);
        send(res, dest ? 204 : 201, '', { 'HV-FileId': moved.meta.fileId, ETag: listedEtag(store, moved.meta.etag) });
    }
}

function parentFolder(store, space, segs) {
    const p = store.entry(space, segs.slice(0, -1));
    if (!p || !p.isDir)
        throw new HttpError(409, 'Conflict: the parent folder does not exist');
    return p;
}

// The checks before a file's content is written (by PUT or TUS); returns the entry it replaces, if any.
export function writableFile(store, req, space, segs) {
    if (segs.length === 0)
        throw new HttpError(405, 'A file cannot replace the space root');
    const parent = parentFolder(store, space, segs);
    const e = store.entry(space, segs);
    if (e && e.isDir)
        throw new HttpError(405, 'A file cannot replace a collection');
    store.checkLock(space, segs);
    if (e)
        store.requirePermission(e, 'W', 'change this file');
    else
        store.requirePermission(parent, 'C', 'add files to this folder');
    checkPreconditions(store, req, e);
    return e;
}

// What a listing can give as an HTTP date, whose year has four digits: 0001-01-01 to 9999-12-31.
const FIRST_LISTED_MTIME = -62135596800;
const LAST_LISTED_MTIME = 253402300799;

// Whole seconds since 1970, negative before; the key "earliestMtime" of the configuration refuses earlier ones.
export function parseMtime(value, config) {
    if (value === undefined || value === '')
        return null;
    const text = String(value).trim();
    const seconds = /^-?\d+(\.\d+)?$/.test(text) ? Math.floor(Number(text)) : NaN;
    const earliest = config?.earliestMtime ?? FIRST_LISTED_MTIME;
    if (!(seconds >= Math.max(earliest, FIRST_LISTED_MTIME) && seconds <= LAST_LISTED_MTIME))
        throw new HttpError(400, `Bad Request: invalid X-HV-Mtime "${value}"`);
    return seconds;
}
