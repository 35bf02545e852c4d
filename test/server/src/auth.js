// Who is asking: HTTP Basic with a user's app token, or a bearer token that the OpenID Connect
// provider issued.
import { HttpError } from './http.js';

export class Auth {
    constructor(config, oidc) {
        this.config = config;
        this.oidc = oidc;
    }

    userByLogin(login) {
        return this.config.users.find((u) => u.login === login) || null;
    }

    userById(id) {
        return this.config.users.find((u) => u.id === id) || null;
    }

    checkPassword(login, password) {
        const u = this.userByLogin(login);
        return u && u.password !== undefined && u.password === password ? u : null;
    }

    async authenticate(req) {
        const h = req.headers.authorization;
        if (!h)
            return null;
        const m = /^(\S+)\s+(.*)$/.exec(h.trim());
        if (!m)
            return null;
        const scheme = m[1].toLowerCase();
        if (scheme === 'basic') {
            const text = Buffer.from(m[2], 'base64').toString('utf8');
            const i = text.indexOf(':');
            if (i < 0)
                return null;
            const u = this.userByLogin(text.slice(0, i));
            return u && (u.appTokens || []).includes(text.slice(i + 1)) ? u : null;
        }
        if (scheme === 'bearer' && this.oidc) {
            const accountId = await this.oidc.accountForAccessToken(m[2]);
            return accountId ? this.userById(accountId) : null;
        }
        return null;
    }

    // Throws 401 when the request carries no accepted credentials.
    async require(req) {
        const u = await this.authenticate(req);
        if (!u)
            throw unauthenticated();
        return u;
    }
}

export function unauthenticated() {
    return new HttpError(401, 'No valid credentials', {
        headers: { 'WWW-Authenticate': ['Basic realm="Veltaro", charset="UTF-8"', 'Bearer realm="Veltaro"'] },
    });
}
