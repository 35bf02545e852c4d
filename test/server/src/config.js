// Default users, spaces and server answers; a --config file (JSON) replaces top-level keys, except
// "capabilities" and "status", which are merged key by key into the defaults.
import fs from 'node:fs';

import { ALGORITHMS } from './checksums.js';

export const PRIVATE_NS = 'http://veltaro.eu/ns';
export const WEBFINGER_CLIENT_ID_PROP = 'http://veltaro.eu/ns/oidc/client-id';
export const WEBFINGER_SCOPES_PROP = 'http://veltaro.eu/ns/oidc/scopes';
export const WEBFINGER_INSTANCE_REL = 'http://webfinger.veltaro.eu/rel/server-instance';
export const OIDC_ISSUER_REL = 'http://openid.net/specs/connect/1.0/issuer';
export const SHARES_SPACE_ID = 'a0ca6a90-a365-4782-871e-d44447bbc668$a0ca6a90-a365-4782-871e-d44447bbc668';

const STORAGE_ID = '1284d238-aa92-42ce-bdc4-0b0000009157';

export function defaultConfig() {
    return {
        users: [
            {
                id: '4c510ada-c86b-4815-8820-42cdf82c3d51',
                login: 'alice',
                displayName: 'Alice Hansen',
                email: 'alice@example.org',
                password: 'alice',
                appTokens: ['alice-token'],
                photo: true,
            },
        ],
        spaces: [
            {
                id: `${STORAGE_ID}$4c510ada-c86b-4815-8820-42cdf82c3d51`,
                type: 'personal',
                name: 'Alice Hansen',
                folder: 'alice',
                members: ['alice'],
                quota: null,
            },
            {
                id: `${STORAGE_ID}$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f`,
                type: 'project',
                name: 'Demo Project',
                folder: 'project',
                members: ['alice'],
                quota: null,
                image: true,
            },
            {
                id: SHARES_SPACE_ID,
                type: 'virtual',
                name: 'Shares',
                folder: 'shares',
                members: ['alice'],
                quota: null,
            },
        ],
        // How WebDAV lists entity tags: "strong" ("x"), "weak" (W/"x") or "gzip" ("x-gzip"); If-Match compares
        // strongly with the form listed.
        listedEtags: 'strong',
        // The checksum types that listings and downloads report, of SHA1, MD5 and ADLER32.
        listedChecksums: ALGORITHMS,
        // Permission letters of entries; a per-path override comes through the control interface.
        permissions: { file: 'RDNVW', folder: 'RDNVCK', root: 'CK' },
        status: {
            installed: true,
            maintenance: false,
            needsDbUpgrade: false,
            version: '10.0.11.5',
            versionstring: '10.0.11',
            edition: 'Community',
            productname: 'Veltaro Test Server',
            product: 'Veltaro',
            productversion: '4.0.0',
        },
        capabilities: {
            core: {
                pollinterval: 60000,
                'webdav-root': 'remote.php/webdav',
                check_for_updates: true,
            },
            files: {
                privateLinks: true,
                privateLinksDetailsParam: true,
                versioning: true,
                blacklisted_files: ['.htaccess'],
                tus_support: {
                    version: '1.0.0',
                    resumable: '1.0.0',
                    extension: 'creation,creation-with-upload',
                    max_chunk_size: 10000000,
                    http_method_override: '',
                },
                app_providers: [
                    {
                        enabled: true,
                        version: '1.1.0',
                        apps_url: '/app/list',
                        open_url: '/app/open',
                        open_web_url: '/app/open-with-web',
                        new_url: '/app/new',
                    },
                ],
            },
            checksums: { supportedTypes: ['SHA1', 'MD5', 'ADLER32'], preferredUploadType: 'SHA1' },
            dav: { chunking: '', httpErrorCodesThatResetFailingChunkedUploads: [] },
            spaces: { enabled: true, version: '1.0.0', projects: true },
            files_sharing: {
                api_enabled: true,
                resharing: false,
                sharing_roles: true,
                default_permissions: 1,
                public: { enabled: true, multiple: true, upload: true, supports_upload_only: true },
            },
            notifications: { 'ocs-endpoints': ['list', 'get', 'delete'] },
        },
        notifications: {},
        apps: [
            {
                mime_type: 'text/plain',
                extension: 'txt',
                name: 'Text',
                description: 'Text file',
                default_application: 'TextEditor',
                allow_creation: true,
            },
        ],
        oidc: {
            clientId: 'pelmordocs-agent',
            scopes: ['openid', 'offline_access', 'email', 'profile'],
            accessTokenTtl: 3600,
            refreshTokenTtl: 14 * 24 * 3600,
            dynamicRegistration: true,
            webfingerClientId: true,
            webfingerScopes: true,
        },
        // The answer to an authenticated WebFinger query for "acct:...": null gives one instance link to where the
        // client reached the server; {"links": [{"rel", "href"}]} (rel defaults to the instance relation), an other
        // "status", or a raw "body" replace it. "{base}" in a href or body is that base URL.
        webfingerAccount: null,
        // Where the server's own links point ("webDav", "spaceImages", "tus"); unset: where the client reached it.
        urlBases: {},
        updates: { channels: { stable: { current_version: '4.0.0', url: 'https://veltaro.eu/download' } } },
        // Subject of the self-signed certificate of --tls, in the form of "openssl req -subj".
        tlsSubject: '/CN=127.0.0.1',
        // The earliest modification time (Unix seconds) that an upload may set; null: as far back as a listing
        // can give (year 1). 0 makes a server that refuses times before 1970.
        earliestMtime: null,
        // Whether an upload whose bytes do not match the checksum it carries is refused (400). false stores
        // what is sent, as a server that trusts the client does.
        checkChecksums: true,
    };
}

// Whether uploads are checked against the checksum they carry.
export function checksChecksums(config) {
    return !config || config.checkChecksums !== false;
}

function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function deepMerge(base, over) {
    if (!isObject(base) || !isObject(over))
        return over;
    const out = { ...base };
    for (const [k, v] of Object.entries(over)) {
        if (v === null && k in out && isObject(out[k]))
            delete out[k];
        else
            out[k] = isObject(v) && isObject(out[k]) ? deepMerge(out[k], v) : v;
    }
    return out;
}

export function applyConfig(base, over) {
    const out = { ...base };
    for (const [k, v] of Object.entries(over || {})) {
        if (k === 'capabilities' || k === 'status' || k === 'oidc' || k === 'permissions')
            out[k] = deepMerge(base[k], v);
        else
            out[k] = v;
    }
    validateConfig(out);
    return out;
}

export function loadConfig(file) {
    const base = defaultConfig();
    if (!file)
        return base;
    const text = fs.readFileSync(file, 'utf8');
    return applyConfig(base, JSON.parse(text));
}

function validateConfig(cfg) {
    if (!Array.isArray(cfg.users) || !Array.isArray(cfg.spaces))
        throw new Error('config: "users" and "spaces" must be arrays');
    const folders = new Set();
    for (const s of cfg.spaces) {
        if (!s.id || !s.folder || !s.type)
            throw new Error('config: every space needs "id", "folder" and "type"');
        if (s.folder.startsWith('.') || s.folder.includes('/'))
            throw new Error(`config: space folder "${s.folder}" must be a plain name not starting with "."`);
        if (folders.has(s.folder))
            throw new Error(`config: space folder "${s.folder}" used twice`);
        folders.add(s.folder);
    }
    if (!['strong', 'weak', 'gzip'].includes(cfg.listedEtags ?? 'strong'))
        throw new Error('config: "listedEtags" must be "strong", "weak" or "gzip"');
    if (typeof (cfg.checkChecksums ?? true) !== 'boolean')
        throw new Error('config: "checkChecksums" must be true or false');
    const listed = cfg.listedChecksums ?? ALGORITHMS;
    if (!Array.isArray(listed) || listed.length === 0 || listed.some((t) => !ALGORITHMS.includes(t)))
        throw new Error('config: "listedChecksums" must name one or more of "SHA1", "MD5" and "ADLER32"');
    for (const u of cfg.users) {
        if (!u.login || !u.id)
            throw new Error('config: every user needs "login" and "id"');
    }
}
