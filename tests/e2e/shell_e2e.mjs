// End-to-end scenarios of the desktop shell with real windows:
//   node shell_e2e.mjs <scenario>
// Each scenario gets its own X server, window manager, tray host, HOME and
// fixture server (see harness.mjs), so scenarios run side by side.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { Session, kWebHost, waitFor } from './harness.mjs';

const run = promisify(execFile);
const outDir = path.join(process.env.VARNEO_E2E_OUT || process.cwd(), 'e2e');

// The page reports "ready" once its first command has been answered.
const kReadyScript = `
  const calledAt = Date.now();
  const env = await settle(window.varneoDesktop.invoke('desktop_environment'));
  await report('ready', { calledAt, env, origin: location.origin, cookie: document.cookie });
`;

// The web engine's own notice when run with its sandbox off is not ours.
function ownLines(stderr) {
  return stderr.split('\n').filter((line) => line && line !== 'Sandboxing disabled by user.');
}

async function launchReady(session, script = kReadyScript) {
  session.server.clearReports();
  session.server.setPage({ script });
  const app = session.launch();
  const ready = await session.server.waitForReport('ready', 60000).catch((e) => {
    throw new Error(`${e.message}\nstderr of varneo:\n${app.stderr}`);
  });
  const main = await session.mainWindow(app);
  return { app, ready, main };
}

async function quitThroughTray(session, app) {
  await session.trayMenu(app, 1);  // "Quit Varneo", the second row
  const exit = await session.waitForExit(app);
  assert.deepEqual(exit, { code: 0, signal: null }, `quit through the tray\n${app.stderr}`);
}

function windowState(session) {
  return JSON.parse(fs.readFileSync(path.join(session.appData, '.window-state.json'), 'utf8'));
}

// An HTTPS proxy for the program's own requests that accepts every tunnel
// and answers none until released: the update check's answer is then held
// back for as long as a scenario needs. Released tunnels end at once, so the
// check fails with its usual text.
async function holdingProxy(session) {
  const held = [];
  let released = false;
  const server = net.createServer((socket) => {
    socket.on('error', () => {});
    if (released) return socket.destroy();
    held.push(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // libcurl takes the proxy from the environment; the web engine must not.
  session.extraEnv.https_proxy = `http://127.0.0.1:${server.address().port}`;
  session.extraEnv.QTWEBENGINE_CHROMIUM_FLAGS = `${session.env.QTWEBENGINE_CHROMIUM_FLAGS} --no-proxy-server`;
  return {
    held,
    release() {
      released = true;
      for (const socket of held) socket.destroy();
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A page on another port of the same host (another origin): its script
// swallows the page API's connect (nothing it sends leaves, attach() never
// arrives) and keeps every message the program sends it.
const kSwallowScript = `
  const captured = [];
  const transport = qt.webChannelTransport;
  transport.send = function () {};
  transport.onmessage = function (m) { captured.push(String(m.data)); };
  await report('swallowing', { origin: location.origin });
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await report('captured', { captured });
`;

const scenarios = {
  // The page API: answers, error texts, the app queries and events through the
  // access check; the window as configured; start-up time, round trip and a
  // screenshot.
  async page_api(session) {
    const script = `
      const api = window.varneoDesktop;
      const calledAt = Date.now();
      const env = await settle(api.invoke('desktop_environment'));
      const answeredAt = Date.now();
      const bodyError = await settle(api.invoke('unlink_task_file', { taskId: '' }));
      const decodeError = await settle(api.invoke('unlink_task_file', { taskId: 7 }));
      const missingKey = await settle(api.invoke('unlink_task_file'));
      const unknown = await settle(api.invoke('Desktop_environment'));
      const name = await settle(api.app.getName());
      const version = await settle(api.app.getVersion());
      const identifier = await settle(api.app.getIdentifier());
      const listened = await settle(api.listen('varneo://production-file-upload-progress', () => {}));
      const unlistened = listened.ok ? await settle(listened.value()) : null;
      const updater = await settle(api.updater.check());
      const times = [];
      for (let i = 0; i < 1000; ++i) {
        const t = performance.now();
        await api.invoke('desktop_environment');
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      await report('ready', { calledAt, answeredAt, env, bodyError, decodeError, missingKey, unknown, name, version,
        identifier, listened: { ok: listened.ok, type: typeof listened.value }, unlistened, updater,
        medianMs: times[500], p90Ms: times[900], origin: location.origin });
    `;
    const { app, ready, main } = await launchReady(session, script);
    const r = ready.data;
    assert.equal(r.origin, `https://${kWebHost}`);
    assert.deepEqual(r.env, { ok: true, value: { desktop: true, platform: 'linux', architecture: 'x86_64',
      app_version: '1.0.10' } });
    assert.deepEqual(r.bodyError, { ok: false, error: 'Identifiant de Task invalide.' });
    assert.deepEqual(r.decodeError, { ok: false, error:
      'invalid args `taskId` for command `unlink_task_file`: invalid type: integer `7`, expected a string' });
    assert.deepEqual(r.missingKey, { ok: false, error:
      'invalid args `taskId` for command `unlink_task_file`: command unlink_task_file missing required key taskId' });
    assert.deepEqual(r.unknown, { ok: false, error: 'Command Desktop_environment not allowed by ACL' });
    assert.deepEqual([r.name, r.version, r.identifier], [{ ok: true, value: 'Varneo' }, { ok: true, value: '1.0.10' },
      { ok: true, value: 'site.pellmar.varneo' }]);
    assert.deepEqual(r.listened, { ok: true, type: 'function' });
    assert.deepEqual(r.unlistened, { ok: true, value: null });
    assert.deepEqual(r.updater, { ok: false, error: 'Command updater:check not allowed by ACL' });

    // The window "main" as configured: title, inner size, centred, focused.
    assert.equal(main.name, 'Varneo');
    assert.deepEqual([main.width, main.height], [1440, 900]);
    assert.ok(Math.abs(main.x + main.width / 2 - 960) <= 40 && Math.abs(main.y + main.height / 2 - 540) <= 40,
      `centred: ${JSON.stringify(main)}`);
    await waitFor('the main window to have the focus', async () => (await session.activeWindow()) === main.id);
    // A screenshot of the whole window, painted by the page edge to edge.
    const shot = await session.screenshot(main.id, path.join(outDir, 'main-window.png'));
    const probe = async (x, y) =>
      (await run('identify', ['-format', `%[pixel:p{${x},${y}}]`, shot])).stdout.trim();
    const { stdout } = await run('identify', ['-format', '%w %h %k', shot]);
    const [w, h, colours] = stdout.trim().split(' ').map(Number);
    assert.deepEqual([w, h], [1440, 900]);
    assert.ok(colours > 50, `the screenshot has only ${colours} colours`);
    for (const [x, y] of [[10, 10], [1430, 10]]) assert.equal(await probe(x, y), 'srgb(234,51,68)', `header at ${x},${y}`);
    for (const [x, y] of [[10, 890], [1430, 890]]) assert.equal(await probe(x, y), 'srgb(244,241,234)', `body at ${x},${y}`);

    // It cannot be made smaller than 1024 x 680.
    await session.x('xdotool', ['windowsize', main.id, '600', '400']);
    const shrunk = await waitFor('the resize', async () => {
      const w = (await session.windowsOf(app.pid)).find((x) => x.id === main.id);
      return w.width !== 1440 ? w : null;
    });
    assert.deepEqual([shrunk.width, shrunk.height], [1024, 680]);
    await session.x('xdotool', ['windowsize', main.id, '1440', '900']);
    await waitFor('the size back', async () =>
      (await session.windowsOf(app.pid)).find((x) => x.id === main.id).width === 1440);

    console.log(`start-up to the page's first command call: ${r.calledAt - app.startedAt} ms`);
    console.log(`first answer after the call: ${r.answeredAt - r.calledAt} ms`);
    console.log(`round trip of desktop_environment, median of 1000: ${r.medianMs.toFixed(3)} ms ` +
      `(90th percentile ${r.p90Ms.toFixed(3)} ms)`);
    console.log(`screenshot: ${shot}`);
    assert.deepEqual(ownLines(app.stderr), [], 'nothing of ours on the standard error stream');
  },

  // The same page from another origin (another port of the same host) is
  // refused every command, the page API's own operations included.
  async acl_other_origin(session) {
    const commands = [
      'check_for_app_update', 'check_software_requirement', 'configure_windows_notifications', 'desktop_environment',
      'detect_software', 'discover_project_drive_root', 'forget_desktop_account', 'get_project_drive_root',
      'get_startup_settings', 'inspect_blender_publish_collections', 'inspect_task_blender_inputs',
      'launch_software', 'link_task_file_from_project_relative_path', 'list_desktop_accounts',
      'list_task_file_links', 'load_desktop_account_refresh_token', 'open_official_software_download',
      'open_project_version_file', 'open_task_file', 'open_task_with_blender_input_link',
      'open_task_with_blender_input_unlink', 'pick_and_link_task_file', 'pick_and_open_file',
      'pick_project_drive_root', 'provision_blender_task_work_file', 'provision_task_work_file',
      'refresh_task_file_project_relative_path', 'remember_desktop_account', 'set_startup_enabled',
      'show_task_file_in_explorer', 'show_windows_notification', 'task_file_upload_info', 'unlink_task_file',
      'upload_task_file_resumable', 'notification_popup_content', 'notification_popup_ready',
      'notification_popup_action', 'notification_popup_quick_reply', 'open_varneo_download',
      'app:name', 'app:version', 'app:identifier', 'event:listen', 'event:unlisten',
    ];
    const script = `
      const results = {};
      for (const c of ${JSON.stringify(commands)}) results[c] = await settle(window.varneoDesktop.invoke(c, {}));
      const listened = await settle(window.varneoDesktop.listen('varneo:notification-open', () => {}));
      await report('ready', { origin: location.origin, results, listened });
    `;
    const port = 8443 + Math.floor(Math.random() * 1000);
    session.server.setPage({ script, redirect: `https://${kWebHost}:${port}/desktop-start?redirected=1` });
    const app = session.launch();
    const { data } = await session.server.waitForReport('ready', 60000);
    assert.equal(data.origin, `https://${kWebHost}:${port}`);
    for (const c of commands) {
      assert.deepEqual(data.results[c], { ok: false, error: `Command ${c} not allowed by ACL` }, c);
    }
    assert.deepEqual(data.listened, { ok: false, error: 'Command event:listen not allowed by ACL' });
    await quitThroughTray(session, app);
  },

  // The admitted page navigates to another origin while its update check
  // waits; the next page swallows the connect. The check's answer stays with
  // the page that asked.
  async navigated_page_gets_no_answer(session) {
    const proxy = await holdingProxy(session);
    const port = 8443 + Math.floor(Math.random() * 1000);
    const script = `
      if (location.port) {
        ${kSwallowScript}
      } else {
        window.varneoDesktop.invoke('check_for_app_update');
        await report('asked', {});
        location.href = 'https://${kWebHost}:${port}/desktop-start';
      }
    `;
    session.server.setPage({ script });
    const app = session.launch();
    await session.server.waitForReport('asked', 60000);
    await waitFor('the update check to reach the proxy', () => proxy.held.length > 0);
    const swallowing = await session.server.waitForReport('swallowing');
    assert.equal(swallowing.data.origin, `https://${kWebHost}:${port}`);
    proxy.release();
    const { data } = await session.server.waitForReport('captured');
    const signals = data.captured.filter((m) => JSON.parse(m).type === 1);
    assert.deepEqual(signals, [], 'no answer or event reached the other origin');
    await quitThroughTray(session, app);
    await proxy.close();
  },

  // A link to a download and one answered with 204 leave the admitted page
  // in place: its update check still waiting is answered.
  async download_keeps_the_page(session) {
    const proxy = await holdingProxy(session);
    const script = `
      const check = settle(window.varneoDesktop.invoke('check_for_app_update'));
      // Follows a link and waits until the server has answered it.
      const follow = async (href) => {
        const a = document.createElement('a');
        a.href = href;
        document.body.appendChild(a);
        a.click();
        while ((await (await fetch('/requested?path=' + href)).text()) !== 'yes')
          await new Promise((resolve) => setTimeout(resolve, 100));
        await new Promise((resolve) => setTimeout(resolve, 500));
      };
      await follow('/download');
      await follow('/no-content');
      await report('ready', { href: location.href });
      await report('answered', { check: await check, href: location.href });
    `;
    const { app, ready } = await launchReady(session, script);
    assert.equal(ready.data.href, `https://${kWebHost}/desktop-start`);
    assert.ok(session.server.requests.some((r) => r.path === '/download'), 'the download was asked for');
    assert.ok(session.server.requests.some((r) => r.path === '/no-content'), 'the 204 page was asked for');
    assert.ok(proxy.held.length > 0, 'the update check is waiting');
    proxy.release();
    const { data } = await session.server.waitForReport('answered');
    assert.equal(data.href, `https://${kWebHost}/desktop-start`);
    assert.equal(data.check.ok, false, JSON.stringify(data.check));
    assert.equal(typeof data.check.error, 'string');
    await quitThroughTray(session, app);
    await proxy.close();
  },

  // One message of 30 million brackets from a page that may not call: refused
  // with the usual text, without the program's memory growing by gigabytes.
  async oversized_arguments_refused(session) {
    const port = 8443 + Math.floor(Math.random() * 1000);
    const script = `
      const answer = await new Promise((resolve) => {
        new QWebChannel(qt.webChannelTransport, (channel) => {
          const bridge = channel.objects.varneoBridge;
          bridge.replied.connect((id, ok, text) => { if (id === 4242) resolve({ ok, text }); });
          bridge.invoke(4242, 'desktop_environment', '['.repeat(30000000), false);
        });
      });
      await report('ready', { origin: location.origin, answer });
    `;
    session.server.setPage({ script, redirect: `https://${kWebHost}:${port}/desktop-start?redirected=1` });
    const app = session.launch();
    const { data } = await session.server.waitForReport('ready', 60000);
    assert.equal(data.origin, `https://${kWebHost}:${port}`);
    assert.deepEqual(data.answer, { ok: false, text: 'Command desktop_environment not allowed by ACL' });
    const peak = Number(fs.readFileSync(`/proc/${app.pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/)[1]);
    console.log(`peak resident memory of the program: ${Math.round(peak / 1024)} MiB`);
    assert.ok(peak < 1024 * 1024, `peak resident memory ${Math.round(peak / 1024)} MiB`);
    await quitThroughTray(session, app);
  },

  // A second start hands over and ends with 0; the running window comes
  // forward, whether it was minimised or hidden.
  async second_instance(session) {
    const { app, main } = await launchReady(session);
    const stateBefore = fs.readdirSync(session.runtimeDir);
    assert.ok(stateBefore.some((f) => f.startsWith('site.pellmar.varneo-')), `guard socket in ${stateBefore}`);

    for (const hide of ['minimise', 'close']) {
      if (hide === 'minimise') await session.x('xdotool', ['windowminimize', main.id]);
      else await session.x('wmctrl', ['-i', '-c', main.id]);
      await waitFor(`the window to ${hide}`, async () => !(await session.isViewable(main.id)));

      const second = session.launch();
      const exit = await session.waitForExit(second, 30000);
      assert.deepEqual(exit, { code: 0, signal: null }, `second start\n${second.stderr}`);
      assert.deepEqual(ownLines(second.stderr), []);
      await waitFor('the main window to come back', () => session.isViewable(main.id));
      await waitFor('the main window to take the focus', async () => (await session.activeWindow()) === main.id);
      assert.doesNotMatch(await session.netWmState(main.id), /_NET_WM_STATE_HIDDEN/);
    }
    // Still one main window, the first instance's.
    const { stdout } = await run('xdotool', ['search', '--name', '^Varneo$'], { env: { DISPLAY: session.display } });
    const mains = [];
    for (const id of stdout.split('\n').filter(Boolean)) {
      const info = await session.x('xwininfo', ['-id', id]);
      if (/Width: 1440/.test(info)) mains.push(id);
    }
    assert.deepEqual(mains, [main.id]);
    await quitThroughTray(session, app);
  },

  // Closing hides the window and keeps the process and the tray; the state
  // file holds only "main"; the tray brings it back; a maximised window comes
  // back maximised after "Quit Varneo" and a new start.
  async close_tray_restart(session) {
    const { app, main } = await launchReady(session);
    await session.x('wmctrl', ['-i', '-c', main.id]);
    await waitFor('the window to hide', async () => !(await session.isViewable(main.id)));
    assert.equal(app.exit, null, 'the process keeps running');
    const icon = await session.trayIcon(app);
    const state = windowState(session);
    assert.deepEqual(Object.keys(state), ['main']);
    assert.deepEqual([state.main.width, state.main.height, state.main.maximized], [1440, 900, false]);

    // "Open Varneo" (the menu's first row) shows it again.
    await session.trayMenu(app, 0);
    await waitFor('"Open Varneo" to show the window', () => session.isViewable(main.id));
    await waitFor('the main window to take the focus', async () => (await session.activeWindow()) === main.id);

    // So does a left click on the icon, which opens no menu.
    await session.x('wmctrl', ['-i', '-c', main.id]);
    await waitFor('the window to hide', async () => !(await session.isViewable(main.id)));
    await session.clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, 1);
    await waitFor('the tray click to show the window', () => session.isViewable(main.id));
    await waitFor('the main window to take the focus', async () => (await session.activeWindow()) === main.id);
    const shown = (await session.windowsOf(app.pid)).filter((w) => w.viewable).map((w) => w.id).sort();
    assert.deepEqual(shown, [icon.id, main.id].sort(), 'no menu after a left click');

    await session.x('wmctrl', ['-i', '-r', main.id, '-b', 'add,maximized_vert,maximized_horz']);
    await waitFor('the window to maximise', async () => /MAXIMIZED_HORZ/.test(await session.netWmState(main.id)));
    await quitThroughTray(session, app);
    assert.deepEqual((await session.windowsOf(app.pid)).filter((w) => w.viewable), []);
    assert.equal(windowState(session).main.maximized, true);

    const again = await launchReady(session);
    await waitFor('the window to come back maximised', async () =>
      /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/.test(
        await session.netWmState(again.main.id)));
    assert.ok(await session.isViewable(again.main.id));
    // Hidden when the program ends, it shows again at the next start.
    await session.x('wmctrl', ['-i', '-c', again.main.id]);
    await waitFor('the window to hide', async () => !(await session.isViewable(again.main.id)));
    await quitThroughTray(session, again.app);
    assert.deepEqual(Object.keys(windowState(session)), ['main']);

    const third = await launchReady(session);
    await waitFor('the window hidden at exit to show', () => session.isViewable(third.main.id));
    await quitThroughTray(session, third.app);
  },

  // A start-at-login preference of the wrong type: one line on the standard
  // error stream, and the program still starts with its window and tray.
  async startup_preference_failure(session) {
    fs.mkdirSync(session.appData, { recursive: true });
    const text = Buffer.from('1', 'utf16le').toString('hex') + '0000';  // REG_SZ "1"
    fs.writeFileSync(path.join(session.appData, 'user-registry.txt'),
      `varneo-user-registry 1\nkey\tSoftware\\Pellmar Studio\\Varneo\nvalue\tLaunchAtStartup\t1\t${text}\n`);
    const { app } = await launchReady(session);
    await session.trayIcon(app);
    const lines = ownLines(app.stderr);
    assert.equal(lines.length, 1, app.stderr);
    console.log(lines[0]);
    assert.match(lines[0], /^Varneo could not configure Windows startup: .+ \(os error \d+\)$/);
    await quitThroughTray(session, app);
  },

  // A cookie that the page sets is sent again and readable after a restart.
  async cookie_restart(session) {
    const value = `v${Date.now()}`;
    const setScript = `
      document.cookie = 'varneo_e2e=${value}; Max-Age=86400; Path=/; Secure; SameSite=Lax';
      await report('ready', { cookie: document.cookie });
    `;
    const first = await launchReady(session, setScript);
    assert.match(first.ready.data.cookie, new RegExp(`varneo_e2e=${value}`));
    await quitThroughTray(session, first.app);

    const second = await launchReady(session);
    assert.match(second.ready.data.cookie, new RegExp(`varneo_e2e=${value}`));
    const pageRequests = session.server.requests.filter((r) => r.path === '/desktop-start');
    assert.match(pageRequests.at(-1).cookie, new RegExp(`varneo_e2e=${value}`));
    await quitThroughTray(session, second.app);
  },

  // A Work File picked in the program's own file dialog, typed in as the artist
  // would, becomes the Task's link; revealing it opens its folder (no file
  // manager on a bus here), through a recording URL opener first on PATH.
  async linked_files(session) {
    const drive = path.join(session.root, 'Drive', 'a b');
    const file = path.join(drive, 'c d.psd');
    fs.mkdirSync(drive, { recursive: true });
    fs.writeFileSync(file, 'psd');
    fs.mkdirSync(session.appData, { recursive: true });
    fs.writeFileSync(path.join(session.appData, 'project-drive-roots.json'),
      JSON.stringify({ roots: [{ project_id: 'P-1', root_path: drive }] }, null, 2));
    const bin = path.join(session.root, 'bin');
    const opened = path.join(session.root, 'opened');
    fs.mkdirSync(bin);
    fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$#:$1" >> '${opened}'\n`,
      { mode: 0o755 });
    process.env.PATH = `${bin}:${process.env.PATH}`;

    const script = `
      await report('ready', {});
      const api = window.varneoDesktop;
      const linked = await settle(api.invoke('pick_and_link_task_file',
        { taskId: ' T-1 ', softwareId: 'photoshop', projectId: 'P-1' }));
      const shown = await settle(api.invoke('show_task_file_in_explorer', { taskId: 'T-1' }));
      await report('done', { linked, shown });
    `;
    const { app } = await launchReady(session, script);
    const dialog = await waitFor('the file dialog', async () =>
      (await session.windowsOf(app.pid)).find((w) => w.viewable && w.name.includes('Relier la Task')));
    // Typed again until the dialog closes; select-all first, so a repeat
    // replaces the name instead of adding to it.
    const dialogOpen = async () =>
      (await session.windowsOf(app.pid)).some((w) => w.id === dialog.id && w.viewable);
    await waitFor('the file dialog to take the typed file and close', async () => {
      if (!(await dialogOpen())) return true;
      await session.x('xdotool', ['windowactivate', '--sync', dialog.id]).catch(() => {});
      await session.x('xdotool', ['key', 'ctrl+a']);
      await session.x('xdotool', ['type', '--delay', '10', file]);
      await session.x('xdotool', ['key', 'Return']);
      return waitFor('the dialog to close', async () => !(await dialogOpen()), 3000).catch(() => false);
    }, 60000, 0);
    const done = (await session.server.waitForReport('done', 30000)).data;

    const link = { task_id: 'T-1', software_id: 'photoshop', software_name: 'Photoshop', file_name: 'c d.psd',
      project_id: 'P-1', project_relative_path: 'c d.psd', inside_project_drive: true,
      modified_unix_ms: Math.floor(fs.statSync(file).mtimeMs), exists: true };
    assert.deepEqual(done.linked, { ok: true, value: link }, app.stderr);
    assert.deepEqual(done.shown, { ok: true, value: link });
    const stored = JSON.parse(fs.readFileSync(path.join(session.appData, 'task-file-links.json'), 'utf8'));
    assert.deepEqual(stored.links.map((l) => [l.task_id, l.file_path]), [['T-1', file]]);
    await waitFor('the folder to be opened', () => fs.existsSync(opened));
    assert.equal(fs.readFileSync(opened, 'utf8'), `1:${drive}\n`);
    await quitThroughTray(session, app);
  },
};

async function main() {
  const name = process.argv[2];
  const scenario = scenarios[name];
  if (!scenario) {
    console.error(`unknown scenario "${name}"; one of: ${Object.keys(scenarios).join(', ')}`);
    process.exit(2);
  }
  const session = await Session.start();
  const started = Date.now();
  try {
    await scenario(session);
    console.log(`${name}: passed in ${Date.now() - started} ms`);
  } finally {
    await session.close();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e && e.stack ? e.stack : e);
    process.exit(1);
  },
);
