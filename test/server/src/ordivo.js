// Ordivo, the firm's project-management system, as far as the client talks to it: its REST API under the
// server URL sorts a user's spaces into projects, future projects and shared folders, creates future
// projects and shared folders, and publishes future projects. Every Ordivo entry is a space of the store,
// so what Ordivo says and what the Graph drives list stay the same: a created entry is a new drive with the
// name Ordivo gave it, and a publish only moves the entry from one list to the other.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { HttpError, readBody, sendJson } from './http.js';

export const ORDIVO_PREFIX = '/api/';

const KINDS = new Set(['project', 'future', 'folder']);
const STORAGE_ID = '1284d238-aa92-42ce-bdc4-0b0000009157';

// The defaults: Ordivo answers, alice has no rights, no space is an Ordivo entry. A "ordivo" key of the
// configuration replaces them: {"enabled", "projectPrefix", "firstPlantId", "rights": {login: {...}},
// "entries": [{"space": id or folder, "kind", "name", "access", "plant_id", "id"}]}.
function settingsOf(config) {
    return {
        enabled: true,
        projectPrefix: 'PEL-',
        firstPlantId: 101,
        rights: { alice: { can_plan: false, can_manage_folders: false } },
        entries: [],
        ...(config.ordivo || {}),
    };
}

function isPlainName(name) {
    return !/[/\\\u0000-\u001f]/.test(name) && name.replace(/[.\s]/g, '') !== '';
}

export class Ordivo {
    constructor(state) {
        this.state = state;
        this.created = new Set();
        this.originalNames = new Map();
        this.reset();
    }

    get store() {
        return this.state.store;
    }

    // Back to the configured state; the spaces made since then (through the API or the control
    // interface) are gone with their files.
    reset() {
        for (const id of this.created) {
            const space = this.store.space(id);
            if (space)
                fs.rmSync(space.dir, { recursive: true, force: true });
            this.store.spaces.delete(id);
            this.store.record(['d', id]);
            const list = this.state.config.spaces;
            const i = list.findIndex((s) => s.id === id);
            if (i >= 0)
                list.splice(i, 1);
        }
        this.created.clear();
        for (const [id, name] of this.originalNames)
            this.renameSpace(id, name);
        this.originalNames.clear();
        const settings = settingsOf(this.state.config);
        this.configured = this.state.config.ordivo;
        this.enabled = settings.enabled !== false;
        this.prefix = settings.projectPrefix;
        this.nextPlantId = settings.firstPlantId;
        this.nextFolderId = 1;
        this.rights = new Map(Object.entries(settings.rights).map(([login, r]) => [login, { ...r }]));
        this.entries = new Map();
        for (const e of settings.entries)
            this.setEntry(e);
    }

    // A new configuration at run time resets Ordivo only when it brings Ordivo settings of its own.
    configChanged() {
        if (this.state.config.ordivo !== this.configured)
            this.reset();
    }

    rightsOf(login) {
        const r = this.rights.get(login) || {};
        return { can_plan: r.can_plan === true, can_manage_folders: r.can_manage_folders === true };
    }

    spaceNamed(nameOrId) {
        const s = this.store.space(nameOrId) || [...this.store.spaces.values()].find((x) => x.folder === nameOrId);
        if (!s)
            throw new HttpError(404, `No space "${nameOrId}"`);
        return s;
    }

    // The store keeps a copy of each configured space; a rename changes both, so that a new
    // configuration keeps it.
    renameSpace(id, name) {
        const s = this.store.space(id);
        if (s && !this.created.has(id) && !this.originalNames.has(id) && s.name !== name)
            this.originalNames.set(id, s.name);
        if (s)
            s.name = name;
        const c = this.state.config.spaces.find((x) => x.id === id);
        if (c)
            c.name = name;
    }

    // Adds or changes the entry of an existing space, or makes a new space for it. The name may be any
    // text here, hostile ones included: tests use it to play a server that sends them.
    setEntry(body) {
        const space = body.space === undefined
            ? this.newSpace(body.name, body.members || [body.user || 'alice'])
            : this.spaceNamed(body.space);
        if (body.remove) {
            this.entries.delete(space.id);
            return { space: space.id };
        }
        const old = this.entries.get(space.id);
        const kind = body.kind ?? (old && old.kind);
        if (!KINDS.has(kind))
            throw new HttpError(400, `Entry kind must be one of ${[...KINDS].join(', ')}`);
        const e = {
            kind,
            name: String(body.name ?? (old ? old.name : space.name)),
            access: body.access ?? (old ? old.access : 'write'),
            plantId: old ? old.plantId : 0,
            folderId: old ? old.folderId : 0,
        };
        if (body.plant_id !== undefined)
            e.plantId = body.plant_id;
        if (body.id !== undefined)
            e.folderId = body.id;
        if (kind !== 'folder' && !e.plantId)
            e.plantId = this.nextPlantId++;
        if (kind === 'folder' && !e.folderId)
            e.folderId = this.nextFolderId++;
        this.entries.set(space.id, e);
        this.renameSpace(space.id, e.name);
        return this.describe(space.id, e);
    }

    describe(id, e) {
        return { space: id, kind: e.kind, name: e.name, access: e.access, plant_id: e.plantId, id: e.folderId };
    }

    newSpace(name, members) {
        let n = this.created.size + 1;
        while ([...this.store.spaces.values()].some((s) => s.folder === `ordivo-${n}`))
            n++;
        const s = {
            id: `${STORAGE_ID}$${crypto.randomUUID()}`,
            type: 'project',
            name: String(name ?? ''),
            folder: `ordivo-${n}`,
            members,
            quota: null,
        };
        this.state.config.spaces.push(s);
        const space = { ...s, dir: path.join(this.store.root, s.folder) };
        this.store.spaces.set(s.id, space);
        fs.mkdirSync(space.dir, { recursive: true });
        this.store.scan(space);
        this.created.add(s.id);
        return space;
    }

    control(route, body) {
        switch (route) {
        case 'GET ordivo':
            return {
                enabled: this.enabled,
                rights: Object.fromEntries([...this.rights.keys()].map((l) => [l, this.rightsOf(l)])),
                entries: [...this.entries].map(([id, e]) => this.describe(id, e)),
            };
        case 'POST ordivo': {
            if (body.enabled !== undefined)
                this.enabled = body.enabled === true;
            const login = body.user || 'alice';
            const r = this.rightsOf(login);
            for (const k of ['can_plan', 'can_manage_folders']) {
                if (body[k] !== undefined)
                    r[k] = body[k] === true;
            }
            this.rights.set(login, r);
            return { rights: r, enabled: this.enabled };
        }
        case 'POST ordivo/entry':
            return this.setEntry(body);
        default:
            throw new HttpError(404, `Unknown control call ${route}`);
        }
    }

    // ----- the REST API -----

    async handle(ctx) {
        if (!ctx.path.startsWith(ORDIVO_PREFIX))
            return false;
        try {
            await this.serve(ctx);
        } catch (e) {
            if (!(e instanceof HttpError))
                throw e;
            ctx.req.resume();
            // Ordivo's refusals carry the text for the user in "message".
            sendJson(ctx.res, e.status, { message: e.message }, e.headers);
        }
        return true;
    }

    async serve(ctx) {
        const { req, res, path: p } = ctx;
        const user = await ctx.auth.require(req);
        if (!this.enabled)
            throw new HttpError(404, 'Ordivo non è attivo su questo server.');
        const publish = /^\/api\/plants\/(\d+)\/publish$/.exec(p);
        const route = p === '/api/docs/spaces' ? 'spaces'
            : p === '/api/plants/future' ? 'future'
                : p === '/api/admin/docs/folders' ? 'folder'
                    : publish ? 'publish' : null;
        if (!route)
            throw new HttpError(404, `Ordivo non conosce ${p}`);
        const method = route === 'spaces' ? 'GET' : 'POST';
        if (req.method !== method)
            throw new HttpError(405, `Metodo ${req.method} non ammesso qui`, { headers: { Allow: method } });
        if (route === 'spaces') {
            sendJson(res, 200, this.spacesOf(user.login));
            return;
        }
        const body = await this.readObject(req);
        const rights = this.rightsOf(user.login);
        if (route === 'publish') {
            sendJson(res, 200, this.publish(user.login, rights, Number(publish[1]), body));
            return;
        }
        sendJson(res, 201, route === 'future' ? this.createFuture(user.login, rights, body) : this.createFolder(user.login, rights, body));
    }

    // A request body must be a JSON object sent as such.
    async readObject(req) {
        const type = (req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
        const bytes = await readBody(req, 64 * 1024);
        if (type !== 'application/json')
            throw new HttpError(415, 'Il corpo della richiesta deve essere JSON (application/json).');
        let body;
        try {
            body = JSON.parse(bytes.toString('utf8'));
        } catch {
            throw new HttpError(400, 'Il corpo della richiesta non è JSON valido.');
        }
        if (body === null || typeof body !== 'object' || Array.isArray(body))
            throw new HttpError(400, 'Il corpo della richiesta deve essere un oggetto JSON.');
        return body;
    }

    visible(login) {
        return [...this.entries].filter(([id]) => {
            const s = this.store.space(id);
            return s && (s.members || []).includes(login);
        });
    }

    spacesOf(login) {
        const out = { ...this.rightsOf(login), projects: [], future_projects: [], folders: [] };
        for (const [id, e] of this.visible(login)) {
            if (e.kind === 'folder')
                out.folders.push({ space: id, id: e.folderId, name: e.name, access: e.access });
            else
                (e.kind === 'project' ? out.projects : out.future_projects).push({ space: id, plant_id: e.plantId, name: e.name, access: e.access });
        }
        return out;
    }

    checkedName(body) {
        const name = body.name;
        if (typeof name !== 'string' || name.trim() === '')
            throw new HttpError(422, 'Serve un nome.');
        if (name !== name.trim())
            throw new HttpError(422, 'Il nome non può iniziare o finire con uno spazio.');
        if (!isPlainName(name))
            throw new HttpError(422, `Il nome «${name}» contiene caratteri non ammessi.`);
        return name;
    }

    // Names that only differ in letter case count as the same, as on the users' disks.
    taken(login, kinds, name) {
        const key = name.toLowerCase();
        return this.visible(login).some(([, e]) => kinds.includes(e.kind) && this.baseName(e).toLowerCase() === key);
    }

    // A project's name without its project number.
    baseName(e) {
        if (e.kind === 'folder')
            return e.name;
        const numbered = `${this.prefix}${e.plantId}-`;
        return e.name.startsWith(numbered) ? e.name.slice(numbered.length) : e.name;
    }

    createFuture(login, rights, body) {
        if (!rights.can_plan)
            throw new HttpError(403, 'I progetti futuri li crea solo la Direzione.');
        const name = this.checkedName(body);
        if (this.prefix && name.toLowerCase().startsWith(this.prefix.toLowerCase()) && /^\p{Nd}/u.test(name.slice(this.prefix.length)))
            throw new HttpError(422, `I nomi che iniziano con «${this.prefix}» e un numero li assegna Ordivo.`);
        if (this.taken(login, ['future', 'project'], name))
            throw new HttpError(409, `C'è già un progetto «${name}».`);
        const plantId = this.nextPlantId++;
        const full = `${this.prefix}${plantId}-${name}`;
        const e = this.setEntry({ name: full, kind: 'future', plant_id: plantId, members: [login] });
        return { name: full, space: e.space, plant_id: plantId };
    }

    createFolder(login, rights, body) {
        if (!rights.can_manage_folders)
            throw new HttpError(403, 'Le cartelle di primo livello le crea solo l\'amministratore della piattaforma.');
        const name = this.checkedName(body);
        if (this.taken(login, ['folder'], name))
            throw new HttpError(409, `C'è già una cartella condivisa «${name}».`);
        const e = this.setEntry({ name, kind: 'folder', members: [login] });
        return { name, space: e.space, id: e.id };
    }

    publish(login, rights, plantId, body) {
        const found = this.visible(login).find(([, e]) => e.kind !== 'folder' && e.plantId === plantId);
        if (!found)
            throw new HttpError(404, `Ordivo non ha un progetto ${plantId}.`);
        if (!rights.can_plan)
            throw new HttpError(403, 'Solo la Direzione pubblica i progetti futuri.');
        const [id, e] = found;
        if (e.kind === 'project')
            throw new HttpError(409, `Il progetto ${plantId} è già pubblicato.`);
        e.kind = 'project';
        return { space: id, plant_id: plantId, name: e.name };
    }
}
