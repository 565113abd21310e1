// What every end-to-end scenario of the desktop shell stands on: its own X
// server with a window manager and a tray host, a test CA trusted in the
// test's own NSS database, the start-page fixture served as
// https://www.pellmar.site through Chromium's host-resolver rules, and the
// real `varneo` executable. Everything started here is stopped by close().
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startPageServer } from '../fixtures/start_page_server.mjs';

const run = promisify(execFile);
export const kWebHost = 'www.pellmar.site';
export const kStartPage = `https://${kWebHost}/desktop-start`;
const kScreen = { width: 1920, height: 1080 };

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a truthy value; the last error or value is
// part of the failure message.
export async function waitFor(what, probe, timeoutMs = 30000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(intervalMs);
  }
}

async function makeCertificates(dir) {
  const ca = path.join(dir, 'ca');
  const server = path.join(dir, 'server');
  const ext = path.join(dir, 'server.ext');
  fs.writeFileSync(
    ext,
    'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' +
      // The loopback name of the pop-up scheme too, so that a request which
      // must never leave a pop-up would be seen arriving whole.
      `subjectAltName=DNS:${kWebHost},DNS:pellmar.site,DNS:varneo-toast.localhost\n`,
  );
  await run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '30', '-subj', '/CN=Varneo test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
    '-keyout', `${ca}.key`, '-out', `${ca}.crt`]);
  await run('openssl', ['req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${kWebHost}`,
    '-keyout', `${server}.key`, '-out', `${server}.csr`]);
  await run('openssl', ['x509', '-req', '-in', `${server}.csr`, '-CA', `${ca}.crt`, '-CAkey', `${ca}.key`,
    '-CAcreateserial', '-days', '30', '-extfile', ext, '-out', `${server}.crt`]);
  return { caFile: `${ca}.crt`, key: fs.readFileSync(`${server}.key`), cert: fs.readFileSync(`${server}.crt`) };
}

async function trustCa(home, caFile) {
  const db = path.join(home, '.pki', 'nssdb');
  fs.mkdirSync(db, { recursive: true });
  await run('certutil', ['-d', `sql:${db}`, '-N', '--empty-password']);
  await run('certutil', ['-d', `sql:${db}`, '-A', '-t', 'C,,', '-n', 'varneo-test-ca', '-i', caFile]);
}

export class Session {
  constructor() {
    this.children = [];
    this.apps = [];
    this.extraEnv = {};  // added to the program's environment by launch()
  }

  // Options: windowManager and tray (both on by default); workArea
  // [x, y, width, height], set as the root window's _NET_WORKAREA when
  // there is no window manager to set it.
  static async start(options = {}) {
    const s = new Session();
    s.options = { windowManager: true, tray: true, workArea: null, ...options };
    try {
      await s.#setUp();
    } catch (e) {
      await s.close();
      throw e;
    }
    return s;
  }

  async #setUp() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'varneo-e2e-'));
    this.home = path.join(this.root, 'home');
    this.runtimeDir = path.join(this.root, 'runtime');
    fs.mkdirSync(this.home, { recursive: true });
    fs.mkdirSync(this.runtimeDir, { recursive: true, mode: 0o700 });
    this.appData = path.join(this.home, '.config', 'site.pellmar.varneo');

    const certs = await makeCertificates(this.root);
    await trustCa(this.home, certs.caFile);
    this.server = await startPageServer({ key: certs.key, cert: certs.cert });

    // The server picks a free display itself and names it once it listens:
    // scenarios started together never share one.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${kScreen.width}x${kScreen.height}x24`,
      '-noreset', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    xvfb.on('error', () => {});
    this.children.push(xvfb);
    const n = await Promise.race([
      new Promise((resolve) => {
        let text = '';
        xvfb.stdio[3].on('data', (d) => {
          text += d;
          if (text.includes('\n')) resolve(Number(text.trim()));
        });
      }),
      sleep(20000).then(() => { throw new Error('the X server did not start'); }),
    ]);
    this.display = `:${n}`;
    if (this.options.workArea) await this.setWorkArea(...this.options.workArea);
    if (this.options.windowManager) {
      this.#daemon('openbox', []);
      await waitFor('the window manager', async () =>
        (await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));
    }
    if (this.options.tray) {
      this.#daemon('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '100',
        '--height', '24', '--SetDockType', 'true']);
      await waitFor('the tray host', async () =>
        (await this.x('xdotool', ['search', '--classname', '^panel$'])).trim() !== '');
    }
  }

  // xprop cannot create _NET_WORKAREA; a few lines of Xlib through ctypes can.
  async setWorkArea(x, y, width, height) {
    const script = `
import ctypes, sys
from ctypes import c_void_p, c_ulong, c_char_p, c_int, c_long
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = c_void_p
x.XOpenDisplay.argtypes = [c_char_p]
x.XDefaultRootWindow.restype = c_ulong
x.XDefaultRootWindow.argtypes = [c_void_p]
x.XInternAtom.restype = c_ulong
x.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
x.XChangeProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_int, c_int, c_void_p, c_int]
x.XSync.argtypes = [c_void_p, c_int]
x.XCloseDisplay.argtypes = [c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit('cannot open the display')
root = x.XDefaultRootWindow(d)
values = (c_long * 4)(*[int(v) for v in sys.argv[1:5]])
x.XChangeProperty(d, root, x.XInternAtom(d, b'_NET_WORKAREA', 0), x.XInternAtom(d, b'CARDINAL', 0), 32, 0, values, 4)
x.XSync(d, 0)
x.XCloseDisplay(d)
`;
    await this.x('python3', ['-c', script, String(x), String(y), String(width), String(height)]);
  }

  // A window of another program, which takes the keyboard focus from ours.
  async focusOtherWindow() {
    if (!this.other) {
      this.other = this.#daemon('xmessage', ['-geometry', '200x60+0+0', 'another program']);
      await waitFor('the other window', async () =>
        (await this.x('xdotool', ['search', '--pid', String(this.other.pid), '--name', ''])).trim() !== '');
    }
    const id = (await this.x('xdotool', ['search', '--pid', String(this.other.pid), '--name', '']))
      .split('\n').filter(Boolean)[0];
    await this.x('xdotool', ['windowfocus', '--sync', id]);
  }

  get env() {
    return {
      PATH: process.env.PATH,
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local', 'share'),
      XDG_RUNTIME_DIR: this.runtimeDir,
      DISPLAY: this.display,
      LANG: 'C.UTF-8',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --host-resolver-rules="MAP ${kWebHost} 127.0.0.1:${this.server.port}"`,
    };
  }

  #daemon(command, args) {
    const child = spawn(command, args, { env: this.env ?? process.env, stdio: 'ignore' });
    child.on('error', () => {});
    this.children.push(child);
    return child;
  }

  // An X tool's output; a tool that hangs (import on a window that has gone)
  // is ended after 20 s and fails saying so.
  async x(command, args) {
    const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: this.display }, timeout: 20000 })
      .catch((e) => {
        if (e.killed) throw new Error(`${command} ${args.join(' ')} did not end within 20 s`);
        throw e;
      });
    return stdout;
  }

  // Starts `varneo`; the result tells its pid, its output and its exit.
  launch() {
    const binary = process.env.VARNEO_BIN && path.resolve(process.env.VARNEO_BIN);
    if (!binary) throw new Error('VARNEO_BIN is not set');
    const startedAt = Date.now();
    const child = spawn(binary, [], { env: { ...this.env, ...this.extraEnv }, cwd: this.home,
      stdio: ['ignore', 'pipe', 'pipe'] });
    const app = { child, pid: child.pid, startedAt, stdout: '', stderr: '', exit: null };
    child.stdout.on('data', (d) => (app.stdout += d));
    child.stderr.on('data', (d) => (app.stderr += d));
    app.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        app.exit = { code, signal };
        resolve(app.exit);
      });
    });
    this.apps.push(app);
    return app;
  }

  async waitForExit(app, timeoutMs = 30000) {
    const result = await Promise.race([app.exited, sleep(timeoutMs).then(() => null)]);
    if (!result) throw new Error(`varneo (pid ${app.pid}) did not exit within ${timeoutMs} ms\n${app.stderr}`);
    return result;
  }

  // X windows of a process: [{ id, name, x, y, width, height, viewable }].
  async windowsOf(pid) {
    const ids = (await this.x('xdotool', ['search', '--all', '--pid', String(pid), '--name', '']).catch(() => ''))
      .split('\n').filter(Boolean);
    const out = [];
    for (const id of ids) {
      const info = await this.x('xwininfo', ['-id', id]).catch(() => '');
      const num = (label) => Number((info.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
      const name = (info.match(/xwininfo: Window id: \S+ "(.*)"/) || [])[1] ?? '';
      out.push({ id, name, x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'),
        height: num('Height'), viewable: /Map State: IsViewable/.test(info) });
    }
    return out;
  }

  async mainWindow(app, timeoutMs = 30000) {
    return waitFor('the main window', async () =>
      (await this.windowsOf(app.pid)).find((w) => w.name === 'Varneo' && w.width >= 1024 && w.height >= 680),
    timeoutMs);
  }

  // The tray icon: the program's small window docked in the tray host's panel.
  async trayIcon(app, timeoutMs = 30000) {
    return waitFor('the tray icon', async () => {
      const panel = (await this.x('xdotool', ['search', '--classname', '^panel$'])).split('\n').filter(Boolean)[0];
      const geometry = await this.x('xdotool', ['getwindowgeometry', panel]);
      const [, px, py] = geometry.match(/Position: (\d+),(\d+)/);
      const [, pw, ph] = geometry.match(/Geometry: (\d+)x(\d+)/);
      return (await this.windowsOf(app.pid)).find((w) => w.viewable && w.width <= 64 && w.x >= Number(px) &&
        w.x < Number(px) + Number(pw) && w.y >= Number(py) && w.y < Number(py) + Number(ph));
    }, timeoutMs);
  }

  async isViewable(windowId) {
    return /Map State: IsViewable/.test(await this.x('xwininfo', ['-id', windowId]));
  }

  async activeWindow() {
    return (await this.x('xdotool', ['getactivewindow']).catch(() => '')).trim();
  }

  async netWmState(windowId) {
    return this.x('xprop', ['-id', windowId, '_NET_WM_STATE']);
  }

  async clickAt(x, y, button = 1) {
    await this.x('xdotool', ['mousemove', String(x), String(y), 'click', String(button)]);
  }

  // Right-clicks the tray icon and picks an item of its menu by its row.
  async trayMenu(app, row) {
    const icon = await this.trayIcon(app);
    const before = new Set((await this.windowsOf(app.pid)).filter((w) => w.viewable).map((w) => w.id));
    await this.clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
    const menu = await waitFor('the tray menu', async () =>
      (await this.windowsOf(app.pid)).find((w) => w.viewable && !before.has(w.id) && w.height < 200));
    const rowHeight = menu.height / 2;
    await this.clickAt(menu.x + menu.width / 2, Math.round(menu.y + rowHeight * row + rowHeight / 2));
  }

  async screenshot(windowId, file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    await this.x('import', ['-window', windowId, file]);
    return file;
  }

  // The window's picture as it is on the screen: { width, height, rgb }.
  // Bounded: `import` waits on a window that has gone.
  async pixels(window) {
    const { stdout } = await run('import', ['-window', window.id, '-depth', '8', 'rgb:-'],
      { env: { ...process.env, DISPLAY: this.display }, encoding: 'buffer', maxBuffer: 64 * 1024 * 1024,
        timeout: 10000 });
    if (stdout.length !== window.width * window.height * 3)
      throw new Error(`a picture of ${stdout.length} bytes for a ${window.width} x ${window.height} window`);
    return { width: window.width, height: window.height, rgb: stdout };
  }

  async close() {
    for (const app of this.apps) {
      if (!app.exit) {
        app.child.kill('SIGKILL');
        await Promise.race([app.exited, sleep(5000)]);
      }
    }
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await Promise.race([new Promise((r) => child.once('exit', r)), sleep(3000)]);
      }
    }
    if (this.server) await this.server.close();
    if (this.root && !process.env.VARNEO_E2E_KEEP) fs.rmSync(this.root, { recursive: true, force: true });
  }
}
