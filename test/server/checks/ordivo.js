// The server's Ordivo API: the spaces answer, creating future projects and shared folders, publishing,
// the refusals with their messages, and that Ordivo and the Graph drives always tell the same story.
import { BASIC, check, startServer } from './lib.js';

const server = await startServer();
const base = server.base;
const PROJECT = '1284d238-aa92-42ce-bdc4-0b0000009157$5f3e2a10-7b7c-4d2e-9f11-3a2b1c0d9e8f';
const control = async (call, body) => {
    const r = await fetch(`${base}_control/${call}`, body === undefined ? {} : {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    check(r.status === 200, `control ${call} answers 200 (got ${r.status})`);
    return r.json();
};
const api = async (method, path, body, headers = { 'Content-Type': 'application/json' }) => {
    const r = await fetch(`${base}api/${path}`, {
        method, headers: { Authorization: BASIC, ...headers },
        body: body === undefined ? undefined : (typeof body === 'string' ? body : JSON.stringify(body)),
    });
    const text = await r.text();
    return { status: r.status, body: text ? JSON.parse(text) : null, headers: r.headers };
};
const spaces = async () => {
    const r = await api('GET', 'docs/spaces');
    check(r.status === 200, `the spaces answer is 200 (got ${r.status})`);
    return r.body;
};
const drives = async () => (await (await fetch(`${base}graph/v1.0/me/drives`, { headers: { Authorization: BASIC } })).json()).value;

try {
    // By default Ordivo knows no space and grants nothing.
    let s = await spaces();
    check(s.can_plan === false && s.can_manage_folders === false, 'no rights by default');
    check(s.projects.length === 0 && s.future_projects.length === 0 && s.folders.length === 0, 'no entries by default');
    const anon = await fetch(`${base}api/docs/spaces`);
    check(anon.status === 401 && anon.headers.get('www-authenticate'), 'the API needs credentials');
    check((await api('POST', 'docs/spaces', {})).status === 405, 'the spaces are only read');
    check((await api('GET', 'plants/future')).status === 405, 'a creation is only posted');
    check((await api('GET', 'docs/other')).status === 404, 'unknown paths answer 404');

    // Without the rights both creations are refused with a message, and nothing appears.
    const refused = await api('POST', 'plants/future', { name: 'Scuola' });
    check(refused.status === 403 && refused.body.message.includes('Direzione'), 'a future project needs the planning right');
    const refusedFolder = await api('POST', 'admin/docs/folders', { name: 'Gare' });
    check(refusedFolder.status === 403 && refusedFolder.body.message, 'a shared folder needs the folder right');
    check((await drives()).length === 3, 'a refused creation makes no drive');

    await control('ordivo', { can_plan: true, can_manage_folders: true });
    s = await spaces();
    check(s.can_plan && s.can_manage_folders, 'the control call grants the rights');

    // Bad requests: the wrong content type, no object, no name, blanks, separators, a project code.
    check((await api('POST', 'plants/future', { name: 'Scuola' }, { 'Content-Type': 'text/plain' })).status === 415, 'a body must be JSON');
    check((await api('POST', 'plants/future', '[1]')).status === 400, 'a body must be an object');
    check((await api('POST', 'plants/future', 'nope')).status === 400, 'a body must parse');
    for (const name of [undefined, '', '  ', ' Scuola', 'a/b', 'a\\b', '..', 'PEL-12 Scuola', 'pel-3']) {
        const r = await api('POST', 'plants/future', { name });
        check(r.status === 422 && typeof r.body.message === 'string' && r.body.message, `the name ${JSON.stringify(name)} is refused with 422 and a message`);
    }

    // A future project: 201 with the numbered name, a new drive of that name, an entry in the answer.
    const created = await api('POST', 'plants/future', { name: 'Scuola' });
    check(created.status === 201 && created.body.name === `PEL-${created.body.plant_id}-Scuola`, 'Ordivo numbers the new project');
    let drive = (await drives()).find((d) => d.id === created.body.space);
    check(drive && drive.name === created.body.name && drive.root.webDavUrl, 'the future project is a drive with the returned name');
    const dav = await fetch(drive.root.webDavUrl, { method: 'PROPFIND', headers: { Authorization: BASIC, Depth: '0' } });
    check(dav.status === 207, 'the new space is served over WebDAV');
    s = await spaces();
    check(s.future_projects.length === 1 && s.future_projects[0].space === created.body.space
        && s.future_projects[0].plant_id === created.body.plant_id && s.future_projects[0].access === 'write', 'the answer lists the future project');
    const twice = await api('POST', 'plants/future', { name: 'scuola' });
    check(twice.status === 409 && twice.body.message, 'the same project name again is a conflict');

    // A shared folder keeps its name.
    const folder = await api('POST', 'admin/docs/folders', { name: 'Gare 2025' });
    check(folder.status === 201 && folder.body.name === 'Gare 2025' && folder.body.id > 0, 'a shared folder is created under its name');
    check((await drives()).some((d) => d.id === folder.body.space && d.name === 'Gare 2025'), 'the shared folder is a drive');
    check((await api('POST', 'admin/docs/folders', { name: 'Gare 2025' })).status === 409, 'a shared folder name is taken once');

    // Publishing moves the entry from the future projects to the projects; the drive stays.
    check((await api('POST', 'plants/9999/publish', {})).status === 404, 'an unknown plant is not found');
    check((await api('POST', `plants/${created.body.plant_id}/publish`, '')).status === 400, 'a publish needs a JSON object');
    const published = await api('POST', `plants/${created.body.plant_id}/publish`, {});
    check(published.status === 200, 'the future project is published');
    s = await spaces();
    check(s.future_projects.length === 0 && s.projects.some((p) => p.space === created.body.space && p.name === created.body.name), 'the project moved between the lists');
    check((await drives()).some((d) => d.id === created.body.space && d.name === created.body.name), 'the drive keeps id and name');
    check((await api('POST', `plants/${created.body.plant_id}/publish`, {})).status === 409, 'a project is published once');

    // Control calls: put an existing space into a group, rename it (the drive follows), move it.
    const entry = await control('ordivo/entry', { space: 'project', kind: 'future', name: 'PEL-7-Demo' });
    check(entry.plant_id > 0, 'an entry gets a plant number');
    drive = (await drives()).find((d) => d.id === PROJECT);
    check(drive.name === 'PEL-7-Demo', 'renaming the entry renames the drive');
    await control('ordivo/entry', { space: PROJECT, kind: 'folder', access: 'read' });
    s = await spaces();
    check(s.folders.some((f) => f.space === PROJECT && f.access === 'read' && f.id > 0), 'a group change and read access');
    const hostile = await control('ordivo/entry', { kind: 'folder', name: '..' });
    check((await drives()).some((d) => d.id === hostile.space && d.name === '..'), 'a test can make a space with a hostile name');
    await control('ordivo', { can_plan: false });
    check((await api('POST', `plants/${entry.plant_id}/publish`, {})).status === 404, 'a folder cannot be published');
    await control('ordivo/entry', { space: PROJECT, kind: 'future' });
    check((await api('POST', `plants/${entry.plant_id}/publish`, {})).status === 403, 'publishing needs the planning right');

    // Switched off, Ordivo is absent: 404 everywhere.
    await control('ordivo', { enabled: false });
    check((await api('GET', 'docs/spaces')).status === 404, 'a server without Ordivo answers 404');

    // A reset brings the configured state back and removes the spaces made meanwhile.
    await control('reset', {});
    s = await spaces();
    check(s.can_plan === false && s.projects.length + s.future_projects.length + s.folders.length === 0, 'reset restores Ordivo');
    const after = await drives();
    check(after.length === 3 && after.find((d) => d.id === PROJECT).name === 'Demo Project', 'reset removes created drives and names');
    console.log('ordivo checks passed');
} finally {
    await server.stop();
}
