// TUS 1.0.0 uploads through @tus/server: the creation POST goes to the space's WebDAV root, chunks
// go to /tus/uploads/<id>. A finished upload is checked against the checksum the client announced,
// moved into the space, and its last reply carries the entity tag, file id and permissions.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Server as TusServer } from '@tus/server';
import { checksumFile, parseChecksumHeader } from './checksums.js';
import { checksChecksums } from './config.js';
import { HashingFileStore } from './hashingfilestore.js';
import { HttpError, linkBase, plainSegments } from './http.js';
import { listedEtag, parseMtime, writableFile } from './webdav.js';

export const TUS_PREFIX = '/tus/uploads/';

function ctxOf(req) {
    const ctx = req.node && req.node.req && req.node.req.hvCtx;
    if (!ctx)
        throw { status_code: 500, body: 'Upload without request context\n' };
    return ctx;
}

// A refusal in the form @tus/server passes on to the client.
function refuse(status, message) {
    return { status_code: status, body: `${message}\n` };
}

function asTus(e) {
    return e instanceof HttpError ? refuse(e.status, e.message) : e;
}

export class Tus {
    constructor(state) {
        this.state = state;
        this.dir = path.join(state.store.stateDir, 'tus');
        fs.mkdirSync(this.dir, { recursive: true });
        this.datastore = new HashingFileStore({ directory: this.dir });
        this.server = new TusServer({
            path: TUS_PREFIX.slice(0, -1),
            datastore: this.datastore,
            relativeLocation: false,
            generateUrl: (req, { id }) => `${linkBase(ctxOf(req), 'tus')}${TUS_PREFIX.slice(1)}${id}`,
            getFileIdFromRequest: (req) => {
                const p = new URL(req.url).pathname;
                return p.startsWith(TUS_PREFIX) ? decodeURIComponent(p.slice(TUS_PREFIX.length)) : undefined;
            },
            onUploadCreate: async (req, upload) => {
                try {
                    return { metadata: this.prepare(ctxOf(req), upload) };
                } catch (e) {
                    throw asTus(e);
                }
            },
            onUploadFinish: async (req, upload) => {
                try {
                    return { headers: await this.finish(ctxOf(req), upload) };
                } catch (e) {
                    throw asTus(e);
                }
            },
        });
    }

    // The target of an upload from its metadata, with the same checks as a PUT.
    target(ctx, metadata) {
        const store = this.state.store;
        const space = store.space(metadata.hvSpace || ctx.space.id);
        if (!space)
            throw new HttpError(404, 'The space of the upload no longer exists');
        if (!metadata.filename)
            throw new HttpError(400, 'Upload-Metadata carries no "filename"');
        // The metadata is the Base64 of the plain path, which @tus/server has decoded already.
        const segs = plainSegments(metadata.filename);
        const e = writableFile(store, ctx.req, space, segs);
        return { space, segs, e };
    }

    prepare(ctx, upload) {
        const md = { ...(upload.metadata || {}) };
        const { space, e } = this.target(ctx, md);
        if (md.checksum !== undefined) {
            const sum = parseChecksumHeader((md.checksum || '').replace(' ', ':'));
            if (!sum || sum.invalid || !['SHA1', 'MD5', 'ADLER32'].includes(sum.algorithm))
                throw new HttpError(400, `Unsupported checksum "${md.checksum}" in Upload-Metadata`);
        }
        const mtime = md.mtime !== undefined ? md.mtime : ctx.req.headers['x-hv-mtime'];
        if (mtime !== undefined)
            parseMtime(mtime, this.state.store.config);
        this.state.store.checkQuota(space, (upload.size || 0) - (e ? e.st.size : 0));
        md.hvSpace = space.id;
        md.hvUser = ctx.user.login;
        if (mtime !== undefined)
            md.hvMtime = String(mtime);
        return md;
    }

    async finish(ctx, upload) {
        const store = this.state.store;
        const md = upload.metadata || {};
        const data = path.join(this.dir, upload.id);
        let sums = this.datastore.takeChecksums(upload.id, upload.size);
        const drop = () => {
            fs.rmSync(data, { force: true });
            fs.rmSync(`${data}.json`, { force: true });
        };
        let t;
        try {
            t = this.target(ctx, md);
        } catch (e) {
            drop();
            throw e;
        }
        if (!sums)
            sums = await checksumFile(data);
        if (md.checksum && checksChecksums(store.config)) {
            const want = parseChecksumHeader(md.checksum.replace(' ', ':'));
            if (sums[want.algorithm] !== want.value) {
                drop();
                throw new HttpError(400, `The computed checksum does not match the one received from the client (${want.algorithm}:${sums[want.algorithm]})`);
            }
        }
        const mtime = md.hvMtime !== undefined ? parseMtime(md.hvMtime) : null;
        const { meta } = store.commitFile(t.space, t.segs, data, { mtime, sums });
        fs.rmSync(`${data}.json`, { force: true });
        const etag = listedEtag(store, meta.etag);
        return {
            ETag: etag,
            'HV-ETag': etag,
            'HV-FileId': meta.fileId,
            'HV-Perm': store.permissions(store.entry(t.space, t.segs)),
        };
    }

    // The owner of an upload in progress, so that nobody else can touch it.
    owner(id) {
        try {
            const info = JSON.parse(fs.readFileSync(path.join(this.dir, `${id}.json`), 'utf8'));
            return info.metadata && info.metadata.hvUser;
        } catch {
            return null;
        }
    }

    async handle(ctx) {
        const { req, path: p } = ctx;
        if (p.startsWith(TUS_PREFIX)) {
            const id = p.slice(TUS_PREFIX.length);
            if (!/^[A-Za-z0-9_-]+$/.test(id) || this.owner(id) !== ctx.user.login)
                throw new HttpError(404, 'No such upload');
            if (!['PATCH', 'HEAD', 'DELETE', 'OPTIONS'].includes(req.method))
                throw new HttpError(405, `Method ${req.method} is not allowed on an upload`);
        }
        req.hvCtx = ctx;
        // The library leaves the reason phrase empty; clients show it in their error texts.
        const res = ctx.res;
        const writeHead = res.writeHead;
        res.writeHead = function (status, ...args) {
            if (typeof args[0] === 'string' && args[0] === '')
                args[0] = http.STATUS_CODES[status] || '';
            return writeHead.call(this, status, ...args);
        };
        await this.server.handle(req, res);
    }
}
