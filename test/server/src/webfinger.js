// WebFinger: the OpenID Connect issuer for a server URL, and the server instances of a user.
import { OIDC_ISSUER_REL, WEBFINGER_CLIENT_ID_PROP, WEBFINGER_INSTANCE_REL, WEBFINGER_SCOPES_PROP } from './config.js';
import { HttpError, sendJson } from './http.js';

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
        sendJson(ctx.res, 200, {
            subject: resource,
            links: [{ rel: WEBFINGER_INSTANCE_REL, href: ctx.base, titles: { en: ctx.config.status.productname } }],
        }, headers);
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
