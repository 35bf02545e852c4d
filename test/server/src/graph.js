// Graph: the user ("me"), the user's photo and the user's drives (spaces) with their root items.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, linkBase, send, sendJson } from './http.js';
import { colourOf, solidPng } from './png.js';
import { DAV_PREFIX } from './webdav.js';

const DRIVE_TYPES = { personal: 'personal', project: 'project', virtual: 'virtual', mountpoint: 'mountpoint' };

export class Graph {
    constructor(state) {
        this.state = state;
    }

    get store() {
        return this.state.store;
    }

    imageFile(space) {
        return path.join(this.store.stateDir, 'images', `${space.folder}.png`);
    }

    // The picture of a space and its ETag; made on first use, replaced through the control interface.
    image(space) {
        const file = this.imageFile(space);
        const key = `image:${space.id}`;
        if (!fs.existsSync(file) || !this.store.meta.get(key))
            this.setImage(space, solidPng(64, 64, colourOf(space.id)));
        return { file, etag: this.store.meta.get(key).etag };
    }

    setImage(space, png) {
        const file = this.imageFile(space);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        fs.writeFileSync(file, png);
        this.store.record(['s', `image:${space.id}`, { etag: crypto.randomBytes(8).toString('hex') }]);
    }

    drive(ctx, space, user) {
        const root = this.store.entry(space, []);
        const webDavUrl = `${linkBase(ctx, 'webDav')}${DAV_PREFIX.slice(1)}${encodeURIComponent(space.id)}`;
        const d = {
            id: space.id,
            driveType: DRIVE_TYPES[space.type] || space.type,
            driveAlias: `${space.type}/${space.folder}`,
            name: space.name,
            webUrl: `${ctx.base}f/${encodeURIComponent(space.id)}`,
            lastModifiedDateTime: new Date(root.st.mtimeMs).toISOString(),
            root: {
                id: space.id,
                eTag: `"${root.meta.etag}"`,
                webDavUrl,
                permissions: [{ roles: ['manager'], grantedToIdentities: [{ user: { id: user.id, displayName: user.displayName } }] }],
            },
        };
        if (space.description !== undefined && space.description !== null)
            d.description = String(space.description);
        if (space.type === 'personal')
            d.owner = { user: { id: user.id, displayName: user.displayName } };
        const used = this.store.usedBytes(space);
        d.quota = space.quota === null || space.quota === undefined
            ? { used, state: 'normal' }
            : { total: space.quota, used, remaining: Math.max(0, space.quota - used), state: used >= space.quota ? 'exceeded' : 'normal' };
        if (space.trashed)
            d.root.deleted = { state: 'trashed' };
        if (space.image) {
            const img = this.image(space);
            d.special = [{
                id: `${space.id}!image`,
                name: 'image.png',
                eTag: `"${img.etag}"`,
                size: fs.statSync(img.file).size,
                webDavUrl: `${linkBase(ctx, 'spaceImages')}space-images/${encodeURIComponent(space.id)}/image.png`,
                file: { mimeType: 'image/png' },
                specialFolder: { name: 'image' },
            }];
        }
        return d;
    }

    async handle(ctx) {
        const { path: p, req, res } = ctx;
        const isGraph = p.startsWith('/graph/');
        const imageMatch = /^\/space-images\/([^/]+)\/image\.png$/.exec(p);
        if (!isGraph && !imageMatch)
            return false;
        const user = await ctx.auth.authenticate(req);
        if (!user) {
            const e = { error: { code: 'unauthenticated', message: 'No valid credentials' } };
            sendJson(res, 401, e, { 'WWW-Authenticate': ['Basic realm="Veltaro", charset="UTF-8"', 'Bearer realm="Veltaro"'] });
            return true;
        }
        if (req.method !== 'GET' && req.method !== 'HEAD')
            throw new HttpError(405, `Method ${req.method} is not allowed here`);
        if (imageMatch) {
            const space = this.store.space(decodeURIComponent(imageMatch[1]));
            if (!space || !space.image || !(space.members || []).includes(user.login))
                throw new HttpError(404, 'No such space image');
            const img = this.image(space);
            send(res, 200, fs.readFileSync(img.file), { 'Content-Type': 'image/png', ETag: `"${img.etag}"` });
            return true;
        }
        if (p === '/graph/v1.0/me') {
            sendJson(res, 200, {
                id: user.id,
                displayName: user.displayName,
                mail: user.email,
                onPremisesSamAccountName: user.login,
                preferredLanguage: 'en',
            });
            return true;
        }
        if (p === '/graph/v1.0/me/photo/$value') {
            if (!user.photo)
                throw new HttpError(404, 'The user has no photo');
            send(res, 200, solidPng(96, 96, colourOf(user.login)), { 'Content-Type': 'image/png' });
            return true;
        }
        if (p === '/graph/v1.0/me/drives') {
            const value = this.store.spacesFor(user.login).map((s) => this.drive(ctx, s, user));
            sendJson(res, 200, { value });
            return true;
        }
        throw new HttpError(404, `Unknown Graph endpoint ${p}`);
    }
}
