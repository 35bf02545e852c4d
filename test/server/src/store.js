// The file tree of every space as plain files under the root directory, plus a side store of what the
// plain files cannot carry (file ids, ETags, checksums). The side store lives in the hidden state folder
// and is a journal of changes, compacted at start, so that ids and ETags survive a restart.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { checksumStream } from './checksums.js';
import { HttpError } from './http.js';

export const STATE_DIR = '.state';

function newTag() {
    return crypto.randomBytes(8).toString('hex');
}

// Sets a file's modification time in Unix seconds. Node takes a negative number of seconds for "now",
// so the time goes as a Date, which may lie before 1970.
function setMtime(file, seconds) {
    const time = new Date(seconds * 1000);
    fs.utimesSync(file, time, time);
}

function fingerprint(st) {
    return `${st.size}:${Math.floor(st.mtimeMs)}`;
}

export class Store {
    constructor(root, config) {
        this.root = path.resolve(root);
        this.stateDir = path.join(this.root, STATE_DIR);
        this.journalFile = path.join(this.stateDir, 'meta.jsonl');
        this.tmpDir = path.join(this.stateDir, 'tmp');
        this.meta = new Map();
        this.pending = [];
        this.permissionOverrides = new Map();
        this.locks = new Map();
        this.sizeCache = new Map();
        this.setConfig(config);
    }

    setConfig(config) {
        this.config = config;
        this.spaces = new Map();
        for (const s of config.spaces)
            this.spaces.set(s.id, { ...s, dir: path.join(this.root, s.folder) });
    }

    init() {
        fs.mkdirSync(this.tmpDir, { recursive: true });
        for (const f of fs.readdirSync(this.tmpDir))
            fs.rmSync(path.join(this.tmpDir, f), { recursive: true, force: true });
        this.loadJournal();
        for (const space of this.spaces.values()) {
            fs.mkdirSync(space.dir, { recursive: true });
            this.scan(space);
        }
        this.compact();
    }

    // ----- the journal -----

    loadJournal() {
        if (!fs.existsSync(this.journalFile))
            return;
        for (const line of fs.readFileSync(this.journalFile, 'utf8').split('\n')) {
            if (!line)
                continue;
            let op;
            try {
                op = JSON.parse(line);
            } catch {
                continue; // a torn last line after a kill
            }
            this.applyOp(op);
        }
    }

    applyOp(op) {
        if (op[0] === 's')
            this.meta.set(op[1], op[2]);
        else if (op[0] === 'd')
            this.deleteTree(op[1]);
        else if (op[0] === 'm')
            this.moveTree(op[1], op[2]);
    }

    record(op) {
        this.applyOp(op);
        this.pending.push(JSON.stringify(op));
        if (this.pending.length === 1)
            setImmediate(() => this.flush());
    }

    flush() {
        if (this.pending.length === 0)
            return;
        fs.appendFileSync(this.journalFile, this.pending.join('\n') + '\n');
        this.pending = [];
    }

    compact() {
        this.flush();
        const tmp = `${this.journalFile}.tmp`;
        const lines = [];
        for (const [k, v] of this.meta)
            lines.push(JSON.stringify(['s', k, v]));
        fs.writeFileSync(tmp, lines.length ? lines.join('\n') + '\n' : '');
        fs.renameSync(tmp, this.journalFile);
    }

    deleteTree(key) {
        const prefix = key + '/';
        for (const k of [...this.meta.keys()]) {
            if (k === key || k.startsWith(prefix))
                this.meta.delete(k);
        }
    }

    moveTree(from, to) {
        const prefix = from + '/';
        const moved = [];
        for (const [k, v] of this.meta) {
            if (k === from || k.startsWith(prefix))
                moved.push([to + k.slice(from.length), v]);
        }
        this.deleteTree(from);
        for (const [k, v] of moved)
            this.meta.set(k, v);
    }

    // ----- spaces and paths -----

    space(id) {
        return this.spaces.get(id);
    }

    spacesFor(login) {
        return [...this.spaces.values()].filter((s) => (s.members || []).includes(login));
    }

    key(space, segs) {
        return segs.length ? `${space.id}/${segs.join('/')}` : space.id;
    }

    abs(space, segs) {
        const p = path.join(space.dir, ...segs);
        if (p !== space.dir && !p.startsWith(space.dir + path.sep))
            throw new HttpError(400, 'Path outside the space');
        // A symbolic link is never followed: a path through one names nothing in the space. (The last
        // segment may be a link; entry() does not follow it either.)
        let dir = space.dir;
        for (const seg of segs.slice(0, -1)) {
            dir = path.join(dir, seg);
            let st;
            try {
                st = fs.lstatSync(dir);
            } catch {
                break; // nothing there, so no link further down either
            }
            if (st.isSymbolicLink())
                throw new HttpError(404, 'Not Found: the path passes a symbolic link');
        }
        return p;
    }

    // The entry at a path: null when nothing (or a symbolic link) is there. Changes made to the plain
    // files behind the server's back are noticed here and get a new ETag.
    entry(space, segs) {
        let st;
        try {
            st = fs.lstatSync(this.abs(space, segs));
        } catch {
            return null;
        }
        if (!st.isFile() && !st.isDirectory())
            return null;
        const key = this.key(space, segs);
        let m = this.meta.get(key);
        const isDir = st.isDirectory();
        if (!m || m.dir !== isDir) {
            m = { fileId: segs.length ? `${space.id}!${newTag()}` : space.id, etag: newTag(), dir: isDir };
            if (!isDir)
                m.seen = fingerprint(st);
            this.record(['s', key, m]);
            if (segs.length)
                this.touchAncestors(space, segs);
        } else if (!isDir && m.seen !== fingerprint(st)) {
            m = { ...m, etag: newTag(), seen: fingerprint(st), sums: undefined };
            this.record(['s', key, m]);
            this.touchAncestors(space, segs);
        }
        return { space, segs, key, st, isDir, meta: m, abs: this.abs(space, segs) };
    }

    children(space, segs) {
        const dir = this.abs(space, segs);
        let names;
        try {
            names = fs.readdirSync(dir);
        } catch {
            return [];
        }
        names.sort();
        const out = [];
        for (const n of names) {
            const e = this.entry(space, [...segs, n]);
            if (e)
                out.push(e);
        }
        return out;
    }

    // A new ETag for every folder above the path, up to and including the space root.
    touchAncestors(space, segs) {
        for (let i = segs.length - 1; i >= 0; i--) {
            const key = this.key(space, segs.slice(0, i));
            const m = this.meta.get(key);
            if (m)
                this.record(['s', key, { ...m, etag: newTag() }]);
        }
    }

    touch(space, segs) {
        const key = this.key(space, segs);
        const m = this.meta.get(key);
        if (m)
            this.record(['s', key, { ...m, etag: newTag() }]);
        this.touchAncestors(space, segs);
    }

    // The checksums of the file as it was listed, read from fd when given. A file replaced or removed since
    // has none: the listing is not to name the new content's sums beside the old ETag.
    async checksums(e, fd) {
        if (e.isDir)
            return null;
        if (e.meta.sums && e.meta.sumsSeen === e.meta.seen)
            return e.meta.sums;
        let opened;
        if (fd === undefined) {
            try {
                opened = fd = fs.openSync(e.abs, 'r');
            } catch (err) {
                if (err.code === 'ENOENT' || err.code === 'ENOTDIR')
                    return null;
                throw err;
            }
        }
        try {
            if (fingerprint(fs.fstatSync(fd)) !== e.meta.seen)
                return null;
            const sums = await checksumStream(fs.createReadStream(e.abs, { fd, start: 0, autoClose: false }));
            const now = this.meta.get(e.key);
            if (now && now.seen === e.meta.seen) {
                const m = { ...now, sums, sumsSeen: now.seen };
                this.record(['s', e.key, m]);
                e.meta = m;
            }
            return sums;
        } finally {
            if (opened !== undefined)
                fs.closeSync(opened);
        }
    }

    // Total size of a folder's tree, cached until its ETag changes.
    treeSize(e) {
        if (!e.isDir)
            return e.st.size;
        const cached = this.sizeCache.get(e.key);
        if (cached && cached.etag === e.meta.etag)
            return cached.size;
        let size = 0;
        for (const c of this.children(e.space, e.segs))
            size += this.treeSize(c);
        const now = this.meta.get(e.key);
        this.sizeCache.set(e.key, { etag: now ? now.etag : e.meta.etag, size });
        return size;
    }

    usedBytes(space) {
        return this.treeSize(this.entry(space, []));
    }

    checkQuota(space, addBytes) {
        if (space.quota === null || space.quota === undefined)
            return;
        if (this.usedBytes(space) + addBytes > space.quota)
            throw new HttpError(507, 'Insufficient Storage: the quota of the space is exceeded');
    }

    permissions(e) {
        const o = this.permissionOverrides.get(e.key);
        if (o !== undefined)
            return o;
        const p = this.config.permissions;
        if (e.segs.length === 0)
            return p.root;
        return e.isDir ? p.folder : p.file;
    }

    requirePermission(e, letter, what) {
        if (!this.permissions(e).includes(letter))
            throw new HttpError(403, `Forbidden: no permission to ${what}`);
    }

    checkLock(space, segs) {
        for (let i = segs.length; i >= 0; i--) {
            if (this.locks.has(this.key(space, segs.slice(0, i))))
                throw new HttpError(423, 'Locked: the resource is locked');
        }
    }

    tempFile() {
        return path.join(this.tmpDir, `upload-${newTag()}`);
    }

    // ----- changes -----

    // Puts a finished temporary file in place; keeps the file id of a file it replaces.
    commitFile(space, segs, tmp, { mtime, sums } = {}) {
        const abs = this.abs(space, segs);
        const key = this.key(space, segs);
        const old = this.meta.get(key);
        fs.renameSync(tmp, abs);
        if (mtime !== undefined && mtime !== null)
            setMtime(abs, mtime);
        const st = fs.statSync(abs);
        const m = {
            fileId: old && !old.dir ? old.fileId : `${space.id}!${newTag()}`,
            etag: newTag(),
            dir: false,
            seen: fingerprint(st),
        };
        if (sums) {
            m.sums = sums;
            m.sumsSeen = m.seen;
        }
        this.record(['s', key, m]);
        this.touchAncestors(space, segs);
        return { created: !old, meta: m };
    }

    writeBuffer(space, segs, buf, opts = {}) {
        const tmp = this.tempFile();
        fs.writeFileSync(tmp, buf);
        return this.commitFile(space, segs, tmp, opts);
    }

    mkdir(space, segs) {
        const abs = this.abs(space, segs);
        fs.mkdirSync(abs);
        const m = { fileId: `${space.id}!${newTag()}`, etag: newTag(), dir: true };
        this.record(['s', this.key(space, segs), m]);
        this.touchAncestors(space, segs);
        return m;
    }

    remove(space, segs) {
        fs.rmSync(this.abs(space, segs), { recursive: true, force: true });
        this.record(['d', this.key(space, segs)]);
        this.touchAncestors(space, segs);
    }

    // Moves an entry inside one space; ids and ETags of the moved tree stay.
    move(space, from, to) {
        fs.renameSync(this.abs(space, from), this.abs(space, to));
        this.record(['m', this.key(space, from), this.key(space, to)]);
        this.touchAncestors(space, from);
        this.touchAncestors(space, to);
    }

    // Copies an entry; the copies get ids of their own, checksums travel along.
    copy(space, from, to, shallow) {
        const src = this.abs(space, from);
        const dst = this.abs(space, to);
        const st = fs.statSync(src);
        if (st.isDirectory() && shallow) {
            fs.mkdirSync(dst);
        } else {
            fs.cpSync(src, dst, { recursive: true, preserveTimestamps: true, errorOnExist: true, force: false });
        }
        const fromKey = this.key(space, from);
        const toKey = this.key(space, to);
        const walk = (segs) => {
            const e = this.entry(space, segs);
            if (!e)
                return;
            const srcMeta = this.meta.get(fromKey + e.key.slice(toKey.length));
            if (srcMeta && srcMeta.sums && !e.isDir && srcMeta.sumsSeen === e.meta.seen)
                this.record(['s', e.key, { ...this.meta.get(e.key), sums: srcMeta.sums, sumsSeen: e.meta.seen }]);
            if (e.isDir) {
                for (const n of fs.readdirSync(e.abs))
                    walk([...segs, n]);
            }
        };
        walk(to);
        this.touchAncestors(space, to);
    }

    // Walks a whole space so that every entry has an id and changes behind our back are noticed;
    // entries that vanished lose their records.
    scan(space) {
        const seen = new Set();
        const walk = (segs) => {
            const e = this.entry(space, segs);
            if (!e)
                return;
            seen.add(e.key);
            if (e.isDir) {
                for (const n of fs.readdirSync(e.abs))
                    walk([...segs, n]);
            }
        };
        walk([]);
        const prefix = space.id + '/';
        for (const k of [...this.meta.keys()]) {
            if ((k === space.id || k.startsWith(prefix)) && !seen.has(k)) {
                this.record(['d', k]);
                const segs = k.slice(prefix.length).split('/');
                this.touchAncestors(space, segs);
            }
        }
    }

    // Replaces the content of every space: from a directory with one folder per space, or from a map
    // of space folder (or id) to a map of relative path to content (a trailing "/" makes a folder).
    reset({ fromDir, spaces } = {}) {
        this.permissionOverrides.clear();
        this.locks.clear();
        for (const space of this.spaces.values()) {
            fs.rmSync(space.dir, { recursive: true, force: true });
            fs.mkdirSync(space.dir, { recursive: true });
            const oldRoot = this.meta.get(space.id);
            this.record(['d', space.id]);
            if (oldRoot)
                this.record(['s', space.id, { ...oldRoot, etag: newTag() }]);
            if (fromDir) {
                const src = path.join(fromDir, space.folder);
                if (fs.existsSync(src))
                    fs.cpSync(src, space.dir, { recursive: true, preserveTimestamps: true });
            }
            const tree = spaces && (spaces[space.folder] || spaces[space.id]);
            if (tree) {
                for (const [rel, content] of Object.entries(tree))
                    writeTreeEntry(space.dir, rel, content);
            }
            this.scan(space);
        }
        this.sizeCache.clear();
        this.compact();
    }
}

function writeTreeEntry(dir, rel, content) {
    const segs = rel.split('/').filter(Boolean);
    if (segs.some((s) => s === '.' || s === '..'))
        throw new HttpError(400, `Invalid path "${rel}"`);
    const p = path.join(dir, ...segs);
    if (rel.endsWith('/')) {
        fs.mkdirSync(p, { recursive: true });
        return;
    }
    fs.mkdirSync(path.dirname(p), { recursive: true });
    if (content !== null && typeof content === 'object') {
        const data = content.base64 !== undefined ? Buffer.from(content.base64, 'base64') : Buffer.from(content.text || '', 'utf8');
        fs.writeFileSync(p, data);
        if (content.mtime !== undefined)
            setMtime(p, content.mtime);
    } else {
        fs.writeFileSync(p, String(content ?? ''), 'utf8');
    }
}
