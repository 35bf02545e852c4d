// Drives a whole OpenID Connect login the way the client does it, with a scripted browser: WebFinger,
// discovery, dynamic registration, authorisation with PKCE, the login and consent pages, the code
// exchange, bearer access to the API, and a refresh.
import crypto from 'node:crypto';
import { check, startServer } from './lib.js';

const b64url = (buf) => buf.toString('base64url');

async function browse(url, jar, init = {}) {
    const headers = { ...(init.headers || {}) };
    if (jar.size)
        headers.cookie = [...jar].map(([k, v]) => `${k}=${v}`).join('; ');
    const r = await fetch(url, { ...init, headers, redirect: 'manual' });
    for (const c of r.headers.getSetCookie()) {
        const [pair] = c.split(';');
        const i = pair.indexOf('=');
        jar.set(pair.slice(0, i), pair.slice(i + 1));
    }
    return r;
}

const server = await startServer();
try {
    const base = server.base;
    const wf = await fetch(`${base}.well-known/webfinger?resource=${encodeURIComponent(base)}&rel=${encodeURIComponent('http://openid.net/specs/connect/1.0/issuer')}&platform=desktop`);
    check(wf.status === 200 && wf.headers.get('content-type').includes('application/json'), 'WebFinger answers JSON');
    const wfDoc = await wf.json();
    check(wfDoc.subject === base, 'WebFinger subject is the resource');
    const issuer = wfDoc.links.find((l) => l.rel === 'http://openid.net/specs/connect/1.0/issuer').href;
    const disc = await (await fetch(`${issuer}/.well-known/openid-configuration`)).json();
    check(disc.code_challenge_methods_supported.includes('S256'), 'PKCE S256 offered');
    check(!disc.prompt_values_supported.includes('select_account'), 'prompt values are what the provider serves');

    const reg = await fetch(disc.registration_endpoint, {
        method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ client_name: 'pelmordocs 4.0.0.5', redirect_uris: ['http://127.0.0.1'], application_type: 'native', token_endpoint_auth_method: 'none' }),
    });
    check(reg.status === 201, `registration answers 201 (got ${reg.status})`);
    const clientId = (await reg.json()).client_id;

    const verifier = b64url(crypto.randomBytes(96));
    const challenge = b64url(crypto.createHash('sha256').update(verifier).digest());
    const state = b64url(crypto.randomBytes(32));
    const redirectUri = 'http://127.0.0.1:49999';
    const q = new URLSearchParams({ response_type: 'code', client_id: clientId, redirect_uri: redirectUri, code_challenge: challenge,
        code_challenge_method: 'S256', scope: 'openid offline_access email profile', prompt: 'consent', state });
    const jar = new Map();
    let r = await browse(`${disc.authorization_endpoint}?${q}`, jar);
    let final = null;
    for (let step = 0; step < 20 && !final; step++) {
        if (r.status >= 300 && r.status < 400) {
            const loc = new URL(r.headers.get('location'), r.url || base).href;
            if (loc.startsWith(redirectUri)) {
                final = new URL(loc);
                break;
            }
            r = await browse(loc, jar);
            continue;
        }
        check(r.status === 200, `login page answers 200 (got ${r.status})`);
        const html = await r.text();
        const action = /<form method="post" action="([^"]+)"/.exec(html)[1];
        const body = action.endsWith('/login') ? new URLSearchParams({ login: 'alice', password: 'alice' }) : new URLSearchParams();
        r = await browse(new URL(action, base).href, jar, { method: 'POST', body, headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
    }
    check(final && final.searchParams.get('state') === state, 'redirect back with the state');
    const code = final.searchParams.get('code');

    const tokenForm = new URLSearchParams({ grant_type: 'authorization_code', code, redirect_uri: redirectUri, code_verifier: verifier,
        client_id: clientId, scope: 'openid offline_access email profile' });
    const tr = await fetch(disc.token_endpoint, { method: 'POST', body: tokenForm, headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' } });
    const tokens = await tr.json();
    check(tr.status === 200, `token exchange answers 200: ${JSON.stringify(tokens)}`);
    check(tokens.token_type.toLowerCase() === 'bearer' && tokens.refresh_token && tokens.id_token, 'bearer, refresh and ID token issued');
    const claims = JSON.parse(Buffer.from(tokens.id_token.split('.')[1], 'base64url').toString());
    check([].concat(claims.aud).includes(clientId), 'ID token audience holds the client id');
    check(claims.preferred_username === 'alice', 'ID token names the user');

    const me = await fetch(`${base}graph/v1.0/me`, { headers: { Authorization: `Bearer ${tokens.access_token}` } });
    check(me.status === 200 && (await me.json()).onPremisesSamAccountName === 'alice', 'bearer token authorises Graph');
    const wrong = await fetch(`${base}graph/v1.0/me`, { headers: { Authorization: 'Bearer nonsense' } });
    check(wrong.status === 401, 'an unknown bearer token is refused');

    const rr = await fetch(disc.token_endpoint, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' },
        body: new URLSearchParams({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token, client_id: clientId, scope: 'openid offline_access email profile' }) });
    const refreshed = await rr.json();
    check(rr.status === 200 && refreshed.access_token, `refresh works: ${JSON.stringify(refreshed)}`);
    const me2 = await fetch(`${base}ocs/v2.php/cloud/user?format=json`, { headers: { Authorization: `Bearer ${refreshed.access_token}`, 'OCS-APIREQUEST': 'true' } });
    check(me2.status === 200, 'refreshed token authorises OCS');
    const again = await fetch(disc.token_endpoint, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ grant_type: 'refresh_token', refresh_token: 'invalid', client_id: clientId }) });
    check((await again.json()).error === 'invalid_grant', 'an unknown refresh token gives invalid_grant');

    const inst = await fetch(`${base}.well-known/webfinger?resource=${encodeURIComponent('acct:me@127.0.0.1')}`, { headers: { Authorization: `Bearer ${tokens.access_token}` } });
    const instDoc = await inst.json();
    check(inst.status === 200 && instDoc.links[0].rel === 'http://webfinger.veltaro.eu/rel/server-instance', 'instance lookup');
    console.log('oidc login: ok');
} finally {
    await server.stop();
}
