// WebFinger: the OpenID Connect issuer for a server URL, and the server instances of a user.
import { OIDC_ISSUER_REL, WEBFINGER_CLIENT_ID_PROP, WEBFINGER_INSTANCE_REL, WEBFINGER_SCOPES_PROP } from './config.js';
import { HttpError, send, sendJson } from './http.js';

export async function handleWebFinger(ctx) {
    if (ctx.path !== '/.well-known/webfinger')
        return false;
    const resource = ctx.query.get('resource');
    if (!resource)
        throw new HttpError(400, 'The query item "resource" is missing');
    const headers = { 'Content-Type': 'application/json; charset=utf-8' };
    if (resource.startsWith('acct:')) {
        const user = await ctx.auth.authenticate(ctx.req);
        if (!user) {
            sendJson(ctx.res, 401, { error: 'unauthenticated' }, headers);
            return true;
        }
        const account = ctx.config.webfingerAccount;
        // "{base}" in a configured reply stands for where the client reached the server.
        const expand = text => String(text).replaceAll('{base}', ctx.base);
        if (account && account.body !== undefined) {
            send(ctx.res, account.status ?? 200, expand(account.body), headers);
            return true;
        }
        const links = account && Array.isArray(account.links)
            ? account.links.map(link => ({ rel: link.rel ?? WEBFINGER_INSTANCE_REL, href: expand(link.href) }))
            : [{ rel: WEBFINGER_INSTANCE_REL, href: ctx.base, titles: { en: ctx.config.status.productname } }];
        sendJson(ctx.res, account?.status ?? 200, { subject: resource, links }, headers);
        return true;
    }
    const o = ctx.config.oidc;
    const properties = {};
    if (o.webfingerClientId)
        properties[WEBFINGER_CLIENT_ID_PROP] = o.clientId;
    if (o.webfingerScopes)
        properties[WEBFINGER_SCOPES_PROP] = o.scopes;
    sendJson(ctx.res, 200, {
        subject: resource,
        links: [{ rel: OIDC_ISSUER_REL, href: ctx.oidc.issuer }],
        properties,
    }, headers);
    return true;
}
