// The HTTP(S) server: logs every request, applies injected faults, and hands the request to the
// module of its protocol.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { handleApps } from './apps.js';
import { Auth } from './auth.js';
import { Control } from './control.js';
import { Faults } from './faults.js';
import { Graph } from './graph.js';
import { HttpError, baseUrlOf, davErrorBody, decodeSegments, send, sendJson, xmlEscape } from './http.js';
import { Ocs } from './ocs.js';
import { Oidc } from './oidc.js';
import { Ordivo } from './ordivo.js';
import { RequestLog } from './requestlog.js';
import { handleStatus } from './status.js';
import { Store } from './store.js';
import { makeCertificate } from './tls.js';
import { TUS_PREFIX, Tus } from './tus.js';
import { DAV_PREFIX, WebDav } from './webdav.js';
import { handleWebFinger } from './webfinger.js';

export class TestServer {
    constructor({ root, config, tls }) {
        this.tls = tls;
        this.config = config;
        this.store = new Store(root, config);
        this.store.init();
        this.log = new RequestLog(path.join(this.store.stateDir, 'requests.jsonl'));
        this.faults = new Faults();
        this.oidc = new Oidc(this);
        this.auth = new Auth(config, this.oidc);
        this.webdav = new WebDav(this.store, config);
        this.ocs = new Ocs(this);
        this.graph = new Graph(this);
        this.tus = new Tus(this);
        this.control = new Control(this);
        this.ordivo = new Ordivo(this);
        this.nextNotificationId = 1000;
        this.initialNotifications = JSON.stringify(config.notifications || {});
    }

    // Back to the notifications of the configuration.
    resetNotifications() {
        this.config.notifications = JSON.parse(this.initialNotifications);
    }

    setConfig(config) {
        this.config = config;
        this.store.setConfig(config);
        for (const s of this.store.spaces.values()) {
            fs.mkdirSync(s.dir, { recursive: true });
            this.store.scan(s);
        }
        this.auth.config = config;
        this.webdav.config = config;
        this.ordivo.configChanged();
    }

    makeServer() {
        const handler = (req, res) => this.onRequest(req, res);
        let server;
        if (this.tls) {
            const c = this.certificate || (this.certificate = makeCertificate(path.join(this.store.stateDir, 'tls'), this.config.tlsSubject));
            this.certFile = c.certFile;
            server = https.createServer({ key: c.key, cert: c.cert }, handler);
        } else {
            server = http.createServer(handler);
        }
        // Uploads of large files may take long; idle connections stay open as long as clients expect.
        server.requestTimeout = 0;
        server.headersTimeout = 120000;
        server.keepAliveTimeout = 65000;
        return server;
    }

    static start(server, port, host) {
        return new Promise((resolve, reject) => {
            server.once('error', reject);
            server.listen(port, host, () => resolve(server.address().port));
        });
    }

    async listen(port, host = '127.0.0.1') {
        this.server = this.makeServer();
        const p = await TestServer.start(this.server, port, host);
        this.baseUrl = `${this.tls ? 'https' : 'http'}://${host}:${p}/`;
        this.oidc.start(this.baseUrl);
        return this.baseUrl;
    }

    // A second listener on another port: another origin of the same server, for tests of what a client
    // sends where a reply points elsewhere. Its requests are logged with their port.
    async otherOrigin() {
        if (!this.otherBase) {
            this.otherServer = this.makeServer();
            const p = await TestServer.start(this.otherServer, 0, '127.0.0.1');
            this.otherBase = `${this.tls ? 'https' : 'http'}://127.0.0.1:${p}/`;
        }
        return this.otherBase;
    }

    close() {
        this.store.flush();
        this.faults.clear();
        for (const s of [this.server, this.otherServer]) {
            if (s) {
                s.close();
                s.closeAllConnections();
            }
        }
    }

    async onRequest(req, res) {
        const rawUrl = req.url || '/';
        const q = rawUrl.indexOf('?');
        const rawPath = q < 0 ? rawUrl : rawUrl.slice(0, q);
        let decodedPath = rawPath;
        try {
            decodedPath = decodeURIComponent(rawPath);
        } catch {
            // kept raw; the handlers refuse it
        }
        const ctx = {
            req, res, rawUrl, rawPath, path: decodedPath,
            query: new URLSearchParams(q < 0 ? '' : rawUrl.slice(q + 1)),
            base: baseUrlOf(req, this.tls),
            config: this.config, store: this.store, auth: this.auth, oidc: this.oidc,
        };
        const isControl = decodedPath.startsWith('/_control/');
        if (!isControl) {
            const entry = this.log.start(req);
            res.on('finish', () => this.log.finish(entry, res));
            res.on('close', () => {
                if (entry.status === null)
                    this.log.finish(entry, res);
            });
            const rule = this.faults.take(req.method, decodedPath);
            if (rule) {
                ctx.fault = rule;
                entry.fault = rule.id;
                if (await this.faults.before(rule, req, res))
                    return;
                if (rule.change) {
                    // Another device's change while the request was held.
                    try {
                        this.control.changeFile(rule.change);
                    } catch (e) {
                        this.fail(ctx, e);
                        return;
                    }
                }
            }
        }
        try {
            await this.dispatch(ctx);
        } catch (e) {
            this.fail(ctx, e);
        }
    }

    async dispatch(ctx) {
        ctx.config = this.config;
        if (await this.control.handle(ctx))
            return;
        if (handleStatus(ctx))
            return;
        // Like a server in maintenance mode: the probe tells, everything else is unavailable.
        if (ctx.config.status && ctx.config.status.maintenance)
            throw new HttpError(503, 'Service Unavailable: the server is in maintenance mode');
        if (await this.oidc.handle(ctx))
            return;
        if (await handleWebFinger(ctx))
            return;
        if (await this.ocs.handle(ctx))
            return;
        if (await this.graph.handle(ctx))
            return;
        if (await handleApps(ctx))
            return;
        if (await this.ordivo.handle(ctx))
            return;
        if (ctx.path.startsWith('/f/')) {
            send(ctx.res, 200, `<!DOCTYPE html><html><body><p>File ${xmlEscape(ctx.path.slice(3))}</p></body></html>`,
                { 'Content-Type': 'text/html; charset=utf-8' });
            return;
        }
        if (ctx.rawPath.startsWith(TUS_PREFIX)) {
            ctx.user = await this.auth.require(ctx.req);
            await this.tus.handle(ctx);
            return;
        }
        if (ctx.rawPath === DAV_PREFIX.slice(0, -1) || ctx.rawPath.startsWith(DAV_PREFIX)) {
            await this.dav(ctx);
            return;
        }
        throw new HttpError(404, `Nothing is served at ${ctx.path}`);
    }

    async dav(ctx) {
        ctx.dav = true;
        ctx.user = await this.auth.require(ctx.req);
        const segs = decodeSegments(ctx.rawPath.slice(DAV_PREFIX.length));
        const space = segs.length ? this.store.space(segs[0]) : null;
        if (!space || !(space.members || []).includes(ctx.user.login))
            throw new HttpError(404, 'Not Found: no such space');
        ctx.space = space;
        ctx.segs = segs.slice(1);
        if (ctx.req.method === 'POST' && ctx.segs.length === 0 && ctx.req.headers['tus-resumable'] !== undefined) {
            if (!this.config.capabilities.files || !this.config.capabilities.files.tus_support)
                throw new HttpError(405, 'TUS uploads are switched off');
            await this.tus.handle(ctx);
            return;
        }
        await this.webdav.handle(ctx);
    }

    fail(ctx, e) {
        const { res, req } = ctx;
        // A client that goes away in the middle of a transfer is no server error.
        if (e && e.code === 'ERR_STREAM_PREMATURE_CLOSE') {
            res.destroy();
            return;
        }
        if (!(e instanceof HttpError)) {
            console.error(`error on ${req.method} ${req.url}:`, e);
            e = new HttpError(500, `Internal Server Error: ${e.message}`);
        }
        if (res.headersSent) {
            res.destroy();
            return;
        }
        // A body the client did not read must not block the connection.
        req.resume();
        const dav = ctx.dav || ctx.rawPath.startsWith(TUS_PREFIX);
        if (dav) {
            send(res, e.status, davErrorBody(e.status, e.message, e.davError),
                { 'Content-Type': 'application/xml; charset=utf-8', ...e.headers });
        } else {
            sendJson(res, e.status, { error: { code: String(e.status), message: e.message } }, e.headers);
        }
    }
}

