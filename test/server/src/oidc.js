// OpenID Connect through oidc-provider, mounted under /oidc: discovery, dynamic client registration,
// PKCE, authorisation code and refresh token grants, and simple login and consent pages of our own
// that a scripted HTTP client can fill in.
import crypto from 'node:crypto';
import Provider from 'oidc-provider';
import { HttpError, readForm, send, xmlEscape } from './http.js';

export const OIDC_PREFIX = '/oidc';

function page(title, body) {
    return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${xmlEscape(title)}</title></head>`
        + `<body><h1>${xmlEscape(title)}</h1>${body}</body></html>`;
}

export class Oidc {
    constructor(state) {
        this.state = state;
        this.provider = null;
        this.issuer = null;
    }

    // The provider needs the issuer URL, which is known only once the port is.
    start(baseUrl) {
        const cfg = this.state.config.oidc;
        const auth = this.state.auth;
        this.issuer = `${baseUrl}oidc`;
        const { privateKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
        const jwk = { ...privateKey.export({ format: 'jwk' }), kid: 'test-server', use: 'sig', alg: 'RS256' };
        const clientMeta = {
            grant_types: ['authorization_code', 'refresh_token'],
            response_types: ['code'],
            token_endpoint_auth_method: 'none',
            application_type: 'native',
            id_token_signed_response_alg: 'RS256',
        };
        this.provider = new Provider(this.issuer, {
            clients: [{ ...clientMeta, client_id: cfg.clientId, redirect_uris: ['http://127.0.0.1'] }],
            clientDefaults: clientMeta,
            jwks: { keys: [jwk] },
            cookies: { keys: [crypto.randomBytes(32).toString('hex')] },
            features: {
                devInteractions: { enabled: false },
                registration: { enabled: cfg.dynamicRegistration !== false },
                revocation: { enabled: true },
            },
            scopes: ['openid', 'offline_access', 'email', 'profile'],
            claims: { openid: ['sub'], email: ['email', 'email_verified'], profile: ['name', 'preferred_username'] },
            conformIdTokenClaims: false,
            // Announced so that clients narrow their prompt to what the provider's pages serve.
            discovery: { prompt_values_supported: ['none', 'login', 'consent'] },
            findAccount: async (ctx, sub) => {
                const u = auth.userById(sub);
                if (!u)
                    return undefined;
                return {
                    accountId: u.id,
                    claims: async () => ({ sub: u.id, preferred_username: u.login, name: u.displayName, email: u.email, email_verified: true }),
                };
            },
            interactions: { url: (ctx, interaction) => `${OIDC_PREFIX}/interaction/${interaction.uid}` },
            ttl: {
                AccessToken: cfg.accessTokenTtl,
                RefreshToken: cfg.refreshTokenTtl,
                AuthorizationCode: 600,
                IdToken: 3600,
                Interaction: 3600,
                Session: 14 * 24 * 3600,
                Grant: 14 * 24 * 3600,
            },
            renderError: async (ctx, out) => {
                ctx.type = 'html';
                ctx.body = page('Error', `<pre>${xmlEscape(JSON.stringify(out, null, 2))}</pre>`);
            },
        });
        this.callback = this.provider.callback();
    }

    async accountForAccessToken(token) {
        if (!this.provider || !token)
            return null;
        try {
            const at = await this.provider.AccessToken.find(token);
            return at && !at.isExpired ? at.accountId : null;
        } catch {
            return null;
        }
    }

    async handle(ctx) {
        const { path: p, req, res } = ctx;
        if (p !== OIDC_PREFIX && !p.startsWith(`${OIDC_PREFIX}/`))
            return false;
        const im = /^\/oidc\/interaction\/([^/]+)(?:\/(login|confirm|abort))?$/.exec(p);
        if (im) {
            await this.interaction(ctx, im[2] || null);
            return true;
        }
        req.originalUrl = req.url;
        req.url = req.url.slice(OIDC_PREFIX.length) || '/';
        await new Promise((resolve) => {
            res.on('finish', resolve);
            res.on('close', resolve);
            this.callback(req, res);
        });
        return true;
    }

    async interaction(ctx, action) {
        const { req, res } = ctx;
        let details;
        try {
            details = await this.provider.interactionDetails(req, res);
        } catch (e) {
            throw new HttpError(400, `No login in progress: ${e.message}`);
        }
        const { uid, prompt, params } = details;
        const html = (status, title, body) => send(res, status, page(title, body), { 'Content-Type': 'text/html; charset=utf-8' });
        if (action === null) {
            if (prompt.name === 'login') {
                html(200, 'Sign in', `<form method="post" action="${OIDC_PREFIX}/interaction/${uid}/login">`
                    + '<input type="text" name="login" autofocus><input type="password" name="password">'
                    + '<button type="submit">Sign in</button></form>');
            } else {
                html(200, 'Authorise', `<p>${xmlEscape(params.client_id)} asks for: ${xmlEscape(params.scope || '')}</p>`
                    + `<form method="post" action="${OIDC_PREFIX}/interaction/${uid}/confirm"><button type="submit">Allow</button></form>`
                    + `<form method="post" action="${OIDC_PREFIX}/interaction/${uid}/abort"><button type="submit">Deny</button></form>`);
            }
            return;
        }
        if (req.method !== 'POST')
            throw new HttpError(405, 'The form must be posted');
        let result;
        if (action === 'login') {
            const form = await readForm(req);
            const user = this.state.auth.checkPassword(form.login || '', form.password || '');
            if (!user) {
                html(200, 'Sign in', '<p class="error">Wrong user name or password.</p>'
                    + `<form method="post" action="${OIDC_PREFIX}/interaction/${uid}/login">`
                    + '<input type="text" name="login"><input type="password" name="password">'
                    + '<button type="submit">Sign in</button></form>');
                return;
            }
            result = { login: { accountId: user.id } };
        } else if (action === 'confirm') {
            await readForm(req);
            const grant = details.grantId
                ? await this.provider.Grant.find(details.grantId)
                : new this.provider.Grant({ accountId: details.session.accountId, clientId: params.client_id });
            const d = prompt.details;
            if (d.missingOIDCScope)
                grant.addOIDCScope(d.missingOIDCScope.join(' '));
            if (d.missingOIDCClaims)
                grant.addOIDCClaims(d.missingOIDCClaims);
            if (d.missingResourceScopes) {
                for (const [indicator, scopes] of Object.entries(d.missingResourceScopes))
                    grant.addResourceScope(indicator, scopes.join(' '));
            }
            result = { consent: { grantId: await grant.save() } };
        } else {
            await readForm(req);
            result = { error: 'access_denied', error_description: 'The user denied the request' };
        }
        await this.provider.interactionFinished(req, res, result, { mergeWithLastSubmission: false });
    }

    // Tokens for a user without the browser round trip, for tests that only need to be signed in.
    async mintTokens(user) {
        const cfg = this.state.config.oidc;
        const scope = 'openid offline_access email profile';
        const client = await this.provider.Client.find(cfg.clientId);
        const grant = new this.provider.Grant({ accountId: user.id, clientId: cfg.clientId });
        grant.addOIDCScope(scope);
        const grantId = await grant.save();
        const at = new this.provider.AccessToken({ accountId: user.id, client, grantId, scope, gty: 'authorization_code' });
        const accessToken = await at.save();
        const rt = new this.provider.RefreshToken({
            accountId: user.id, client, grantId, scope, gty: 'authorization_code', authTime: Math.floor(Date.now() / 1000),
        });
        const refreshToken = await rt.save();
        return { access_token: accessToken, refresh_token: refreshToken, token_type: 'Bearer', expires_in: at.expiration };
    }
}
