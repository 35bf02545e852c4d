// A large PUT and GET stream through the server without it holding the file in memory: the
// server's peak resident size may grow by far less than the file's size.
// HVX_LARGE_FILE_MB sets the size (default 1024).
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Readable } from 'node:stream';
import { BASIC, PERSONAL, check, startServer, tempDir } from './lib.js';

const MB = 1024 * 1024;
const size = Number(process.env.HVX_LARGE_FILE_MB || 1024) * MB;
const allowedGrowth = 128 * MB;

// Bytes that differ in every block, made as they are sent.
function generated(total) {
    const block = crypto.randomBytes(MB);
    let sent = 0;
    return new Readable({
        read() {
            if (sent >= total) {
                this.push(null);
                return;
            }
            const n = Math.min(MB, total - sent);
            const b = Buffer.from(block.subarray(0, n));
            b.writeUInt32LE(sent / MB, 0);
            sent += n;
            this.push(b);
        },
    });
}

function request(url, method, headers, body) {
    return new Promise((resolve, reject) => {
        const req = http.request(url, { method, headers }, resolve);
        req.on('error', reject);
        if (body)
            body.pipe(req);
        else
            req.end();
    });
}

async function stats(base) {
    return (await fetch(`${base}_control/stats`)).json();
}

const root = tempDir('largefile');
const server = await startServer({ root });
try {
    const url = `${server.base}dav/spaces/${encodeURIComponent(PERSONAL)}/large.bin`;
    const before = await stats(server.base);
    const sent = crypto.createHash('sha1');
    const body = generated(size);
    body.on('data', (d) => sent.update(d));
    const put = await request(url, 'PUT', { Authorization: BASIC, 'Content-Length': size, 'X-HV-Mtime': '1700000000' }, body);
    put.resume();
    check(put.statusCode === 201, `PUT answers 201 (got ${put.statusCode})`);
    const sentSum = sent.digest('hex');
    check(fs.statSync(path.join(root, 'alice', 'large.bin')).size === size, 'the file has its full size on disk');

    const get = await request(url, 'GET', { Authorization: BASIC });
    check(get.statusCode === 200 && Number(get.headers['content-length']) === size, 'GET answers the full length');
    check(get.headers['hv-checksum'] === `SHA1:${sentSum}`, 'the server computed the checksum of what was sent');
    const got = crypto.createHash('sha1');
    let gotBytes = 0;
    for await (const chunk of get) {
        got.update(chunk);
        gotBytes += chunk.length;
    }
    check(gotBytes === size && got.digest('hex') === sentSum, 'GET returns the bytes that were sent');

    const after = await stats(server.base);
    const growth = after.maxRssBytes - before.maxRssBytes;
    console.log(`file ${size / MB} MiB, server peak resident size grew by ${(growth / MB).toFixed(1)} MiB`);
    check(growth < allowedGrowth, `server memory stays bounded (grew by ${growth} bytes)`);
    console.log('large file: ok');
} finally {
    await server.stop();
    fs.rmSync(root, { recursive: true, force: true });
}
