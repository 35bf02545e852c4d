// Shared by the checks of the server: start it on a free port with a fresh root, and stop it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PERSONAL = '1284d238-aa92-42ce-bdc4-0b0000009157$4c510ada-c86b-4815-8820-42cdf82c3d51';
export const BASIC = `Basic ${Buffer.from('alice:alice-token').toString('base64')}`;

export function tempDir(name) {
    const base = process.env.HVX_TEST_TMP || os.tmpdir();
    fs.mkdirSync(base, { recursive: true });
    return fs.mkdtempSync(path.join(base, `${name}-`));
}

export async function startServer({ root, args = [] } = {}) {
    root = root || tempDir('testserver');
    const child = spawn(path.join(here, '..', 'run'), ['--root', root, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
    const base = await new Promise((resolve, reject) => {
        let out = '';
        child.stdout.on('data', (d) => {
            out += d;
            const m = /^listening (\S+)\n/.exec(out);
            if (m)
                resolve(m[1]);
        });
        child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
    });
    return {
        base, root, child,
        stop: () => new Promise((resolve) => {
            child.removeAllListeners('exit');
            child.on('exit', resolve);
            child.kill('SIGTERM');
        }),
    };
}

export function check(cond, what) {
    if (!cond)
        throw new Error(`check failed: ${what}`);
}
