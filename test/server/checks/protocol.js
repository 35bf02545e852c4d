// The server's side of the protocols where the client relies on exact replies: TUS uploads in chunks
// with their final headers, OCS in JSON and XML, notifications, drives, and permission checks.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { BASIC, PERSONAL, check, startServer } from './lib.js';

const server = await startServer();
const base = server.base;
const dav = `${base}dav/spaces/${encodeURIComponent(PERSONAL)}`;
const auth = (h = {}) => ({ Authorization: BASIC, ...h });
const b64 = (s) => Buffer.from(s).toString('base64');
const control = async (call, body) => {
    const r = await fetch(`${base}_control/${call}`, body === undefined ? {} : {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    check(r.status === 200, `control ${call} answers 200 (got ${r.status})`);
    return r.json();
};

try {
    // TUS: creation with the first chunk at the space root, then PATCH chunks, then HEAD.
    const data = crypto.randomBytes(25000);
    const sha1 = crypto.createHash('sha1').update(data).digest('hex');
    const metadata = `filename ${b64('/docs/up.bin')},checksum ${b64(`SHA1 ${sha1}`)},mtime ${b64('1700000123')}`;
    await control('file', { space: 'alice', path: 'docs', mkdir: true });
    const tusHeaders = (offset) => auth({ 'Tus-Resumable': '1.0.0', 'Upload-Offset': String(offset), 'Content-Type': 'application/offset+octet-stream' });
    const create = await fetch(dav, {
        method: 'POST', body: data.subarray(0, 10000),
        headers: { ...tusHeaders(0), 'Upload-Length': String(data.length), 'Upload-Metadata': metadata, 'X-HV-Mtime': '1700000123' },
    });
    check(create.status === 201, `TUS creation answers 201 (got ${create.status})`);
    check(create.headers.get('upload-offset') === '10000', 'creation takes the first chunk');
    const location = create.headers.get('location');
    check(location.startsWith(base), 'the upload URL is absolute');
    const head = await fetch(location, { method: 'HEAD', headers: auth({ 'Tus-Resumable': '1.0.0' }) });
    check(head.status === 200 && head.headers.get('upload-offset') === '10000', 'HEAD reports the offset');
    const other = await fetch(location, { method: 'HEAD', headers: { 'Tus-Resumable': '1.0.0' } });
    check(other.status === 401, 'an upload needs credentials');
    const p1 = await fetch(location, { method: 'PATCH', body: data.subarray(10000, 20000), headers: tusHeaders(10000) });
    check(p1.status === 204 && p1.headers.get('upload-offset') === '20000' && !p1.headers.get('hv-etag'), 'a middle chunk has no entity tag');
    const p2 = await fetch(location, { method: 'PATCH', body: data.subarray(20000), headers: tusHeaders(20000) });
    check(p2.status === 204 && p2.headers.get('upload-offset') === String(data.length), 'the last chunk completes the upload');
    check(p2.headers.get('hv-etag') && p2.headers.get('hv-fileid') && p2.headers.get('hv-perm') === 'RDNVW', 'the last reply names entity tag, id and permissions');
    const onDisk = path.join(server.root, 'alice', 'docs', 'up.bin');
    check(Buffer.compare(fs.readFileSync(onDisk), data) === 0, 'the uploaded file is in the space folder');
    check(Math.floor(fs.statSync(onDisk).mtimeMs / 1000) === 1700000123, 'the modification time is the client\'s');

    // The parts are hashed as they arrive: parts whose bytes differ from the announced checksum are refused,
    // and a part cut after some of it was written is resumed and the whole file still checked.
    const parts = crypto.randomBytes(30000);
    const partsSum = crypto.createHash('sha1').update(parts).digest('hex');
    const upload = async (name, announced) => {
        const r = await fetch(dav, {
            method: 'POST', body: parts.subarray(0, 10000),
            headers: { ...tusHeaders(0), 'Upload-Length': String(parts.length),
                'Upload-Metadata': `filename ${b64(name)},checksum ${b64(`SHA1 ${announced}`)}` },
        });
        check(r.status === 201, `TUS creation of ${name} answers 201 (got ${r.status})`);
        return r.headers.get('location');
    };
    const wrongParts = await upload('/docs/wrong.bin', partsSum);
    await fetch(wrongParts, { method: 'PATCH', body: Buffer.alloc(10000, 1), headers: tusHeaders(10000) });
    const wrongLast = await fetch(wrongParts, { method: 'PATCH', body: parts.subarray(20000), headers: tusHeaders(20000) });
    check(wrongLast.status === 400 && !fs.existsSync(path.join(server.root, 'alice', 'docs', 'wrong.bin')),
        'parts that differ from the announced checksum are refused');
    const cutParts = await upload('/docs/cut.bin', partsSum);
    await new Promise((resolve) => {
        const req = http.request(cutParts, { method: 'PATCH', headers: { ...tusHeaders(10000), 'Content-Length': '10000' } });
        req.on('error', resolve);
        req.on('close', resolve);
        req.write(parts.subarray(10000, 14000), () => setTimeout(() => req.destroy(), 200));
    });
    const cutHead = await fetch(cutParts, { method: 'HEAD', headers: auth({ 'Tus-Resumable': '1.0.0' }) });
    const resumeAt = Number(cutHead.headers.get('upload-offset'));
    check(resumeAt >= 10000 && resumeAt <= 14000, `a cut part keeps what arrived (offset ${resumeAt})`);
    const resumed = await fetch(cutParts, { method: 'PATCH', body: parts.subarray(resumeAt), headers: tusHeaders(resumeAt) });
    check(resumed.status === 204 && Buffer.compare(fs.readFileSync(path.join(server.root, 'alice', 'docs', 'cut.bin')), parts) === 0,
        `an upload resumed after a cut part is checked and stored whole (got ${resumed.status})`);

    // A TUS upload whose checksum does not match is refused; so is a stale If-Match.
    const bad = await fetch(dav, {
        method: 'POST', body: Buffer.from('abc'),
        headers: { ...tusHeaders(0), 'Upload-Length': '3', 'Upload-Metadata': `filename ${b64('bad.txt')},checksum ${b64('SHA1 0000')}` },
    });
    check(bad.status === 400 && !fs.existsSync(path.join(server.root, 'alice', 'bad.txt')), 'a wrong TUS checksum is refused');
    const stale = await fetch(dav, {
        method: 'POST', body: Buffer.from('abc'),
        headers: { ...tusHeaders(0), 'Upload-Length': '3', 'Upload-Metadata': `filename ${b64('/docs/up.bin')}`, 'If-Match': '"stale"' },
    });
    check(stale.status === 412, 'a TUS upload with a stale If-Match is refused');

    // Times before 1970 are taken as they are listed, by PUT and TUS; a time no listing can give is refused,
    // and "earliestMtime" makes a server that refuses times before it.
    const listedTime = async (name) => {
        const r = await fetch(`${dav}/${name}`, { method: 'PROPFIND', headers: auth({ Depth: '0' }) });
        return Date.parse((await r.text()).match(/<d:getlastmodified>([^<]*)</)[1]) / 1000;
    };
    const timed = async (name, mtime, viaTus) => viaTus
        ? (await fetch(dav, {
            method: 'POST', body: Buffer.from('old'),
            headers: { ...tusHeaders(0), 'Upload-Length': '3', 'Upload-Metadata': `filename ${b64(name)},mtime ${b64(mtime)}` },
        }))
        : (await fetch(`${dav}/${name}`, { method: 'PUT', body: 'old', headers: auth({ 'X-HV-Mtime': mtime }) }));
    for (const [mtime, viaTus] of [['-1', false], ['-15000000', true], ['-2147472000', false], ['-2147472000', true]]) {
        const name = `old${mtime}${viaTus ? '-tus' : ''}.txt`;
        const r = await timed(name, mtime, viaTus);
        check(r.status === 201 || r.status === 204, `the time ${mtime} is taken (got ${r.status}${viaTus ? ', TUS' : ''})`);
        check(viaTus || r.headers.get('x-hv-mtime') === 'accepted', `a PUT with the time ${mtime} says it was accepted`);
        check(Math.floor(fs.statSync(path.join(server.root, 'alice', name)).mtimeMs / 1000) === Number(mtime), `the file holds the time ${mtime}`);
        check(await listedTime(name) === Number(mtime), `the listing gives the time ${mtime}`);
    }
    for (const mtime of ['-62135596801', '253402300800', '-', '1e9', '--1'])
        check((await timed('never.txt', mtime, false)).status === 400, `the time ${mtime} is refused`);
    await control('config', { earliestMtime: 0 });
    for (const viaTus of [false, true]) {
        const r = await timed('refused.txt', '-1', viaTus);
        check(r.status === 400 && (await r.text()).includes('X-HV-Mtime'), `with earliestMtime 0 the time -1 is refused${viaTus ? ' (TUS)' : ''}`);
    }
    check(!fs.existsSync(path.join(server.root, 'alice', 'refused.txt')), 'a refused time stores nothing');
    check((await timed('epoch.txt', '0', false)).status === 201, 'with earliestMtime 0 the time 0 is taken');
    await control('config', { earliestMtime: null });
    check((await timed('refused.txt', '-1', false)).status === 201, 'without earliestMtime the time -1 is taken again');

    // OCS: JSON for format=json, XML otherwise; v2 mirrors the status, failures carry OCS codes.
    const capsV2 = await fetch(`${base}ocs/v2.php/cloud/capabilities?format=json`, { headers: auth({ 'OCS-APIREQUEST': 'true' }) });
    const caps = await capsV2.json();
    check(caps.ocs.meta.statuscode === 200 && caps.ocs.data.capabilities.core.status.productversion, 'capabilities v2');
    const unauth = await fetch(`${base}ocs/v1.php/cloud/capabilities`);
    check(unauth.status === 401 && (await unauth.text()).includes('<statuscode>997</statuscode>'), 'OCS failure in XML');
    await control('notifications', { user: 'alice', subject: 'First', message: 'one', notification_id: '1' });
    await control('notifications', { user: 'alice', subject: 'Second', message: 'two', notification_id: '2' });
    const nurl = `${base}ocs/v2.php/apps/notifications/api/v1/notifications`;
    const list = await (await fetch(`${nurl}?format=json`, { headers: auth({ 'OCS-APIREQUEST': 'true' }) })).json();
    check(list.ocs.data.length === 2 && list.ocs.data[0].subject === 'First', 'notifications are listed');
    const del = await fetch(nurl, { method: 'DELETE', headers: auth({ 'Content-Type': 'application/json' }), body: JSON.stringify({ ids: ['1'] }) });
    check(del.status === 200, 'notifications are dismissed');
    const rest = await (await fetch(`${nurl}?format=json`, { headers: auth() })).json();
    check(rest.ocs.data.length === 1 && rest.ocs.data[0].notification_id === '2', 'only the dismissed notification is gone');
    await control('notifications', { user: 'alice', subject: 'Third', message: 'three' });
    const numbered = (await (await fetch(`${nurl}?format=json`, { headers: auth() })).json()).ocs.data;
    check(typeof numbered[1].notification_id === 'number', 'a notification without a given id gets a number, as a real server gives it');
    const third = String(numbered[1].notification_id);
    const asForm = await fetch(nurl, { method: 'DELETE', headers: auth({ 'Content-Type': 'application/x-www-form-urlencoded' }), body: `ids=${third}` });
    check(asForm.status === 415, 'a dismissal that is not JSON is refused');
    const asNumbers = await fetch(nurl, { method: 'DELETE', headers: auth({ 'Content-Type': 'application/json' }), body: JSON.stringify({ ids: [Number(third)] }) });
    check(asNumbers.status === 400, 'ids that are not strings are refused');
    const byText = await fetch(nurl, { method: 'DELETE', headers: auth({ 'Content-Type': 'application/json' }), body: JSON.stringify({ ids: [third] }) });
    const afterText = (await (await fetch(`${nurl}?format=json`, { headers: auth() })).json()).ocs.data;
    check(byText.status === 200 && afterText.length === 1, 'a numbered notification is dismissed by its decimal text');

    // Drives: personal, project with an image item, Shares; the image is served.
    const drives = (await (await fetch(`${base}graph/v1.0/me/drives`, { headers: auth() })).json()).value;
    check(drives.length === 3 && drives.every((d) => d.root.id && d.root.eTag && d.root.webDavUrl), 'three drives with root items');
    const project = drives.find((d) => d.driveType === 'project');
    const image = project.special.find((s) => s.specialFolder.name === 'image');
    const img = await fetch(image.webDavUrl, { headers: auth() });
    check(img.status === 200 && img.headers.get('content-type') === 'image/png', 'the space image is served');
    const photo = await fetch(`${base}graph/v1.0/me/photo/$value`, { headers: auth() });
    check(photo.status === 200 && Buffer.from(await photo.arrayBuffer()).subarray(1, 4).toString() === 'PNG', 'the user photo is a PNG');

    // Permissions: a read-only file refuses writes, a folder without C refuses new files.
    await control('file', { space: 'alice', path: 'ro.txt', content: 'keep' });
    await control('permissions', { space: 'alice', path: 'ro.txt', permissions: 'R' });
    const ro = await fetch(`${dav}/ro.txt`, { method: 'PUT', body: 'x', headers: auth() });
    check(ro.status === 403, 'a read-only file refuses PUT');
    await control('permissions', { space: 'alice', path: 'docs', permissions: 'RDNV' });
    const nc = await fetch(`${dav}/docs/new.txt`, { method: 'PUT', body: 'x', headers: auth() });
    check(nc.status === 403, 'a folder without C refuses new files');

    // MOVE with a bare path keeps the file id; MKCOL on an existing folder answers 405.
    const locked = await fetch(`${dav}/ro.txt`, { method: 'MOVE', headers: auth({ Destination: `/dav/spaces/${encodeURIComponent(PERSONAL)}/renamed.txt` }) });
    check(locked.status === 403, 'a file without N cannot be renamed');
    await control('permissions', { space: 'alice', path: 'ro.txt', permissions: null });
    const before = await control('meta?space=alice&path=ro.txt');
    const mv = await fetch(`${dav}/ro.txt`, { method: 'MOVE', headers: auth({ Destination: `/dav/spaces/${encodeURIComponent(PERSONAL)}/renamed.txt` }) });
    check(mv.status === 201, `MOVE answers 201 (got ${mv.status})`);
    const after = await control('meta?space=alice&path=renamed.txt');
    check(after.fileId === before.fileId && after.etag === before.etag, 'a move keeps id and entity tag');
    check((await fetch(`${dav}/docs`, { method: 'MKCOL', headers: auth() })).status === 405, 'MKCOL on a folder answers 405');

    // A stalled request and a response cut after some bytes.
    await control('faults', { method: 'GET', path: 'renamed\\.txt$', dropAfterBytes: 2 });
    let cut = false;
    try {
        const r = await fetch(`${dav}/renamed.txt`, { headers: auth() });
        await r.arrayBuffer();
    } catch {
        cut = true;
    }
    check(cut, 'the response is cut after the given bytes');
    await control('faults', { method: 'PROPFIND', stallMs: 300 });
    const t0 = Date.now();
    const slow = await fetch(dav, { method: 'PROPFIND', headers: auth({ Depth: '0' }) });
    check(slow.status === 207 && Date.now() - t0 >= 250, 'a stalled request is answered after the stall');
    // A server that ignores Range answers with the whole file.
    await control('faults', { method: 'GET', path: 'renamed\\.txt$', ignoreRange: true });
    const whole = await fetch(`${dav}/renamed.txt`, { headers: auth({ Range: 'bytes=1-' }) });
    check(whole.status === 200 && !whole.headers.get('content-range'), 'ignoreRange answers 200 without Content-Range');
    await whole.arrayBuffer();

    // The second origin serves the same server on another port; its requests are logged with the port,
    // and the links the server names move there with urlBases.
    const otherBase = (await fetch(`${base}_control/other-origin`, { method: 'POST' }).then((r) => r.json())).base;
    check(otherBase !== base && (await fetch(`${otherBase}status.php`)).status === 200, 'the other origin answers');
    const log = (await control('log')).entries;
    check(log[log.length - 1].port === Number(new URL(otherBase).port), 'the log names the listener');
    await control('config', { urlBases: { webDav: otherBase } });
    const moved = (await (await fetch(`${base}graph/v1.0/me/drives`, { headers: auth() })).json()).value;
    check(moved.every((d) => d.root.webDavUrl.startsWith(otherBase)), 'urlBases moves the WebDAV URLs');
    await control('config', { urlBases: {} });

    const badRule = await fetch(`${base}_control/faults`, { method: 'POST', body: '{"bogus":1}' });
    check(badRule.status === 400, 'a malformed fault rule is refused');

    // A symbolic link in a space is never followed out of it: not listed, not read, not written through.
    const outside = fs.mkdtempSync(path.join(path.dirname(server.root), 'outside-'));
    try {
        fs.mkdirSync(path.join(outside, 'sub'));
        fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret');
        const alice = path.join(server.root, 'alice');
        fs.symlinkSync(outside, path.join(alice, 'link-dir'));
        fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(alice, 'link-file'));
        fs.writeFileSync(path.join(alice, 'plain.txt'), 'plain');
        const listing = await (await fetch(`${dav}/`, { method: 'PROPFIND', headers: auth({ Depth: '1' }) })).text();
        check(listing.includes('plain.txt') && !listing.includes('link-dir') && !listing.includes('link-file'), 'links are not listed');
        const asked = async (method, p, headers = {}, body = undefined) => (await fetch(`${dav}/${p}`, { method, headers: auth(headers), body })).status;
        for (const p of ['link-dir/', 'link-dir/sub/']) {
            check((await asked('PROPFIND', p, { Depth: '1' })) === 404, `PROPFIND ${p} answers 404`);
        }
        for (const p of ['link-dir/secret.txt', 'link-file']) {
            check((await asked('GET', p)) === 404, `GET ${p} answers 404`);
        }
        const destination = (p) => ({ Destination: `${dav}/${p}` });
        const refused = [
            ['PUT', 'link-dir/new.txt', {}, 'x'],
            ['PUT', 'link-dir/sub/new.txt', {}, 'x'],
            ['MKCOL', 'link-dir/sub/folder'],
            ['MOVE', 'link-dir/secret.txt', destination('moved.txt')],
            ['MOVE', 'plain.txt', destination('link-dir/sub/plain.txt')],
            ['COPY', 'link-dir/secret.txt', destination('copied.txt')],
            ['COPY', 'plain.txt', destination('link-dir/sub/plain.txt')],
            ['DELETE', 'link-dir/secret.txt'],
            ['DELETE', 'link-dir/sub'],
        ];
        for (const [method, p, headers, body] of refused) {
            const status = await asked(method, p, headers, body);
            check(status >= 400, `${method} ${p} is refused (got ${status})`);
        }
        const tus = await fetch(dav, {
            method: 'POST', body: Buffer.from('abc'),
            headers: { ...tusHeaders(0), 'Upload-Length': '3', 'Upload-Metadata': `filename ${b64('link-dir/sub/tus.txt')}` },
        });
        check(tus.status >= 400, `a TUS upload through a link is refused (got ${tus.status})`);
        const left = fs.readdirSync(outside).sort().join(',') + '|' + fs.readdirSync(path.join(outside, 'sub')).join(',');
        check(left === 'secret.txt,sub|' && fs.readFileSync(path.join(outside, 'secret.txt'), 'utf8') === 'secret', `nothing outside the space changed (${left})`);
        check(fs.existsSync(path.join(alice, 'plain.txt')) && !fs.existsSync(path.join(alice, 'moved.txt')) && !fs.existsSync(path.join(alice, 'copied.txt')),
            'nothing came into the space');
    } finally {
        fs.rmSync(outside, { recursive: true, force: true });
    }

    // The TUS "filename" is the Base64 of the plain path: a "%" in it is a "%".
    const pct = await fetch(dav, {
        method: 'POST', body: Buffer.from('pct'),
        headers: { ...tusHeaders(0), 'Upload-Length': '3', 'Upload-Metadata': `filename ${b64('pct%25.txt')}` },
    });
    check(pct.status === 201 || pct.status === 204, `a TUS upload named with a percent sign is taken (got ${pct.status})`);
    check(fs.existsSync(path.join(server.root, 'alice', 'pct%25.txt')) && !fs.existsSync(path.join(server.root, 'alice', 'pct%.txt')),
        'the TUS file keeps its name as it was sent');

    // Bad input gets a clear status, and the server keeps running.
    check((await fetch(`${dav}/..%2f..%2fetc`, { headers: auth() })).status === 400, 'dot segments are refused');
    check((await fetch(dav, { method: 'PROPFIND', headers: auth({ Depth: '1' }), body: '<d:propfind' })).status === 400, 'broken XML is refused');
    check((await fetch(`${base}status.php`)).status === 200, 'the server still answers');

    // Maintenance mode: the probe says so, the rest answers 503.
    await control('config', { status: { maintenance: true } });
    const probe = await fetch(`${base}status.php`);
    check(probe.status === 200 && (await probe.json()).maintenance === true, 'the probe reports maintenance');
    check((await fetch(`${base}graph/v1.0/me`, { headers: auth() })).status === 503, 'requests answer 503 in maintenance');
    check((await fetch(dav, { method: 'PROPFIND', headers: auth({ Depth: '0' }) })).status === 503, 'WebDAV answers 503 in maintenance');
    await control('config', { status: { maintenance: false } });
    check((await fetch(`${base}graph/v1.0/me`, { headers: auth() })).status === 200, 'requests are served again after maintenance');
    console.log('protocol: ok');
} finally {
    await server.stop();
    fs.rmSync(server.root, { recursive: true, force: true });
}
