// The server probe "status.php" and the files the update check reads.
import { sendJson } from './http.js';

export function handleStatus(ctx) {
    const { path, res, config } = ctx;
    if (path === '/status.php') {
        sendJson(res, 200, config.status);
        return true;
    }
    if (path === '/config.json') {
        sendJson(res, 200, { server: ctx.base, theme: { name: config.status.productname } });
        return true;
    }
    if (path === '/desktop.json') {
        sendJson(res, 200, config.updates || { channels: {} });
        return true;
    }
    return false;
}
