// End-to-end scenarios of the notification pop-ups with real windows:
//   node popup_e2e.mjs <scenario>
// No window manager: the work area is the root window's _NET_WORKAREA
// (1920 x 1040 of a 1920 x 1080 screen), and another program's window takes
// the focus from the main window, as when the user works elsewhere.
import assert from 'node:assert/strict';
import path from 'node:path';
import zlib from 'node:zlib';
import { Session, kWebHost, sleep, waitFor } from './harness.mjs';

const outDir = path.join(process.env.VARNEO_E2E_OUT || process.cwd(), 'e2e');
const kTitle = 'Varneo — notification';

// The main page: configures pop-ups, reports the events it receives, and
// shows each notice of `steps` once the main window has lost the focus.
function mainPageScript(steps) {
  return `
    const api = window.varneoDesktop;
    await api.listen('varneo:notification-open', (e) => report('open', e.payload));
    await api.listen('varneo:notification-quick-reply', (e) => report('reply', e.payload));
    const configured = await settle(api.invoke('configure_windows_notifications', { userId: 'u1', enabled: true }));
    await report('ready', { configured });
    const steps = ${JSON.stringify(steps)};
    for (const step of steps) {
      while (document.hasFocus()) await new Promise((r) => setTimeout(r, 50));
      const shown = [];
      for (const notice of step) shown.push(await settle(api.invoke('show_windows_notification', { notice })));
      await report('shown', shown);
      while (!document.hasFocus()) await new Promise((r) => setTimeout(r, 50));
      await report('focused', {});
    }
  `;
}

function notice(id, kind, title) {
  return { id, userId: 'u1', kind, title, body: 'Layout pass, then blocking.', href: `/protected/tasks/${id}` };
}

async function popups(session, app) {
  return (await session.windowsOf(app.pid)).filter((w) => w.name === kTitle && w.viewable);
}

async function popupAt(session, app, y) {
  return waitFor(`a pop-up at y ${y}`, async () => (await popups(session, app)).find((w) => w.y === y));
}

// A PNG of one colour, RGB, 8 bits per channel.
function solidPng(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(zlib.crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.from([0, ...Array.from({ length: width }, () => [r, g, b]).flat()]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(Array(height).fill(row)))), chunk('IEND', Buffer.alloc(0))]);
}

const kAvatarColour = [0x21, 0xc3, 0x8f];  // in neither the logo nor the card
const kLogoRed = [0xea, 0x33, 0x44];

// The pixels of `colour` (give or take a few levels) in the card's body,
// below its header: where the 50 x 50 hero image sits. Their count and box.
function colourBelowHeader(picture, colour) {
  const kHeaderBottom = 8 + 1 + 36;
  let count = 0;
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (let y = kHeaderBottom; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      const i = (y * picture.width + x) * 3;
      if (colour.every((c, k) => Math.abs(picture.rgb[i + k] - c) <= 6)) {
        ++count;
        box.left = Math.min(box.left, x);
        box.top = Math.min(box.top, y);
        box.right = Math.max(box.right, x + 1);
        box.bottom = Math.max(box.bottom, y + 1);
      }
    }
  }
  return count ? { count, width: box.right - box.left, height: box.bottom - box.top, left: box.left } : { count };
}

// Retakes the pop-up's picture until its hero image is a block of `colour`.
async function heroShows(session, popup, colour, file) {
  let last;
  await waitFor(`the colour ${colour} as the hero image of pop-up ${popup.id}`, async () => {
    last = colourBelowHeader(await session.pixels(popup), colour);
    return last.count > 1500 && last.width <= 52 && last.height <= 52 && last.left < 40;
  }, 10000, 250).catch((e) => { throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`); });
  await session.screenshot(popup.id, path.join(outDir, file));
}

const scenarios = {
  // Placement by slot, opening a notice in the main window, a direct message
  // in the freed lowest slot and its quick reply; a screenshot for a person.
  async placement_open_reply(session) {
    const n1 = notice('n1', 'TASK_ASSIGNED', '<img src=x onerror=alert(1)>');
    const n2 = notice('n2', 'REVIEW_READY', 'Review ready for shot 12');
    const dm = notice('n3', 'DIRECT_MESSAGE', 'Ana Duarte');
    session.server.setPage({ script: mainPageScript([[n1, n2], [dm]]) });
    const app = session.launch();
    const ready = await session.server.waitForReport('ready', 60000);
    assert.deepEqual(ready.data.configured, { ok: true, value: null });
    await session.mainWindow(app);

    await session.focusOtherWindow();
    const shown = await session.server.waitForReport('shown', 30000);
    assert.deepEqual(shown.data, [{ ok: true, value: true }, { ok: true, value: true }], app.stderr);
    const first = await popupAt(session, app, 876);
    const second = await popupAt(session, app, 660);
    assert.deepEqual([first.x, first.width, first.height], [1524, 380, 156]);
    assert.deepEqual([second.x, second.width, second.height], [1524, 380, 156]);
    const focus = (await session.x('xdotool', ['getwindowfocus'])).trim();
    assert.ok(![first.id, second.id].includes(focus), 'a pop-up never takes the focus');

    session.server.clearReports();
    await session.clickAt(first.x + 190, first.y + 80);  // the open button
    const opened = await session.server.waitForReport('open', 20000);
    assert.deepEqual(opened.data, { ...n1, avatarUrl: null });
    await session.server.waitForReport('focused', 20000);  // the main page has the focus again
    await waitFor('the opened pop-up gone', async () => !(await popups(session, app)).some((w) => w.id === first.id));

    await session.focusOtherWindow();
    const shownDm = await session.server.waitForReport('shown', 30000);
    assert.deepEqual(shownDm.data, [{ ok: true, value: true }]);
    const reply = await popupAt(session, app, 828);
    assert.deepEqual([reply.x, reply.width, reply.height], [1524, 380, 204]);
    await sleep(500);  // the card's arrival
    await session.screenshot(reply.id, path.join(outDir, 'popup_direct_message.png'));

    await session.clickAt(reply.x + 120, reply.y + 126);  // the reply field
    await session.x('xdotool', ['type', '--delay', '20', '  On my way  ']);
    await session.x('xdotool', ['key', 'Return']);
    const replied = await session.server.waitForReport('reply', 20000);
    assert.deepEqual(replied.data, { notice: { ...dm, avatarUrl: null }, body: 'On my way' });
    await waitFor('the replied pop-up gone', async () => !(await popups(session, app)).some((w) => w.id === reply.id));
  },

  // Avatars over https from the maker's host: one served, one missing (the
  // logo takes its place), and one on the pop-up scheme's loopback name,
  // which no pop-up request may reach.
  async remote_avatar(session) {
    const port = session.server.port;
    const dm = { ...notice('a1', 'DIRECT_MESSAGE', 'Ana Duarte'), avatarUrl: `https://${kWebHost}/avatar.png` };
    const missing = { ...notice('a2', 'TASK_ASSIGNED', 'Missing'), avatarUrl: `https://${kWebHost}/missing.png` };
    const loopback = { ...notice('a3', 'TASK_ASSIGNED', 'Loopback'),
      avatarUrl: `https://varneo-toast.localhost:${port}/avatar.png` };
    session.server.setPage({ script: mainPageScript([[dm, missing, loopback]]),
      files: { '/avatar.png': { type: 'image/png', body: solidPng(64, 64, kAvatarColour) } } });
    const app = session.launch();
    await session.server.waitForReport('ready', 60000);
    await session.mainWindow(app);

    await session.focusOtherWindow();
    const shown = await session.server.waitForReport('shown', 30000);
    assert.deepEqual(shown.data, Array(3).fill({ ok: true, value: true }), app.stderr);
    const dmPopup = await popupAt(session, app, 828);
    const missingPopup = await popupAt(session, app, 660);
    const loopbackPopup = await popupAt(session, app, 444);

    // All at once: a task's pop-up closes 12 s after it is shown.
    const heroes = await Promise.allSettled([heroShows(session, dmPopup, kAvatarColour, 'popup_avatar.png'),
      heroShows(session, missingPopup, kLogoRed, 'popup_avatar_missing.png'),
      heroShows(session, loopbackPopup, kLogoRed, 'popup_avatar_loopback.png')]);
    const loopbackRequests = session.server.requests.filter((r) => /varneo-toast\.localhost/i.test(r.host ?? ''));
    assert.deepEqual(loopbackRequests, [], 'no request of a pop-up reaches the loopback host');
    for (const hero of heroes) if (hero.status === 'rejected') throw hero.reason;
    assert.ok(session.server.requests.some((r) => r.method === 'GET' && r.path === '/avatar.png' &&
      r.host === kWebHost), 'the maker\'s host served the avatar');
    assert.ok(session.server.requests.some((r) => r.path === '/missing.png'), 'the missing avatar was asked for');
  },

  // Two monitors side by side: the pop-up opens on the main window's one,
  // whether or not that is the primary monitor. With more than one monitor
  // Qt takes each monitor whole as its work area (1080 high).
  async follows_main_monitor(session) {
    await session.x('xrandr', ['--setmonitor', 'left', '960/254x1080/286+0+0', 'screen']);
    await session.x('xrandr', ['--setmonitor', 'right', '960/254x1080/286+960+0', 'none']);
    const n1 = notice('m1', 'TASK_ASSIGNED', 'On the right');
    const n2 = notice('m2', 'TASK_ASSIGNED', 'On the left');
    session.server.setPage({ script: mainPageScript([[n1], [n2]]) });
    const app = session.launch();
    await session.server.waitForReport('ready', 60000);
    const main = await session.mainWindow(app);

    await session.x('xdotool', ['windowsize', '--sync', main.id, '800', '700']);
    await session.x('xdotool', ['windowmove', '--sync', main.id, '1040', '100']);
    await session.focusOtherWindow();
    await session.server.waitForReport('shown', 30000);
    const right = await popupAt(session, app, 916);
    assert.equal(right.x, 1524, 'on the right monitor, where the main window is');

    await session.x('xdotool', ['windowactivate', '--sync', main.id]).catch(() => {});
    await session.x('xdotool', ['windowfocus', '--sync', main.id]);
    await session.server.waitForReport('focused', 20000);
    await session.x('xdotool', ['windowmove', '--sync', main.id, '60', '100']);
    await session.focusOtherWindow();
    await session.server.waitForReport('shown', 30000);
    const left = await popupAt(session, app, 700);
    assert.equal(left.x, 564, 'on the left monitor, in the next slot');
  },
};

const name = process.argv[2];
if (!scenarios[name]) {
  console.error(`unknown scenario ${name}; known: ${Object.keys(scenarios).join(', ')}`);
  process.exit(2);
}
const session = await Session.start({ windowManager: false, tray: false, workArea: [0, 0, 1920, 1040] });
try {
  await scenarios[name](session);
  console.log(`${name}: passed`);
} catch (e) {
  console.error(`${name}: ${e.stack || e}`);
  for (const app of session.apps) console.error(`stderr of varneo ${app.pid}:\n${app.stderr}`);
  process.exitCode = 1;
} finally {
  await session.close();
}
