// App providers: the list of web applications and opening a file in one of them.
import { HttpError, readForm, sendJson } from './http.js';

export async function handleApps(ctx) {
    const { path, req, res } = ctx;
    if (!path.startsWith('/app/'))
        return false;
    const user = await ctx.auth.authenticate(req);
    if (!user) {
        sendJson(res, 401, { code: 'UNAUTHENTICATED', message: 'No valid credentials' });
        return true;
    }
    if (path === '/app/list' && req.method === 'GET') {
        sendJson(res, 200, { 'mime-types': ctx.config.apps || [] });
        return true;
    }
    if ((path === '/app/open-with-web' || path === '/app/open') && req.method === 'POST') {
        const form = { ...Object.fromEntries(ctx.query), ...(await readForm(req)) };
        const fileId = form.file_id;
        if (!fileId)
            throw new HttpError(400, 'The form item "file_id" is missing');
        const known = [...ctx.store.meta.values()].some((m) => m.fileId === fileId);
        if (!known)
            throw new HttpError(404, `No file with the id ${fileId}`);
        sendJson(res, 200, { uri: `${ctx.base}apps/web?fileId=${encodeURIComponent(fileId)}`, method: 'GET' });
        return true;
    }
    throw new HttpError(404, `Unknown app endpoint ${path}`);
}
