// End-to-end scenarios of the notification pop-ups with real windows:
//   node popup_e2e.mjs <scenario>
// No window manager: the work area is the root window's _NET_WORKAREA
// (1920 x 1040 of a 1920 x 1080 screen), and another program's window takes
// the focus from the main window, as when the user works elsewhere.
import assert from 'node:assert/strict';
import path from 'node:path';
import { Session, sleep, waitFor } from './harness.mjs';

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
