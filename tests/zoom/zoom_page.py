#!/usr/bin/env python3
"""The zoomable sheet's page in a headless browser, opened from the disk.

Usage: zoom_page.py COMMAND...   (the command makes a zoomable sheet of a
folder: its words {dir} and {out} are replaced by the folder and OUT, as in
`extimg sheet {dir} --zoom {out}`; without them, the two are added at its
end).

A folder of pictures of distinct colours, one of them with a name full of
characters that must not break the page, becomes a sheet; the page is
screenshot at its first view (every cell's colour where the cell is) and at
#cell=N (the view filled by cell N), and its DOM read with #cell=N for the
name box (the awkward name shown as text, nothing injected). The first view
is checked from a web server too. Last, the pointer is moved over the first
view through the browser's debugging pipe, and the box that comes when it
rests names the cell under it.
"""
import html.parser
import json
import os
import shutil
import subprocess
import select
import sys
import tempfile
import time

SKIP = 77
VIEW_WIDTH, VIEW_HEIGHT = 1000, 800
# Names and colours of the pictures; the awkward name is shown in the box.
AWKWARD = 'q<img src=x onerror=alert(1)>&"\'\\ \x01 \u00e9\u4e2d.png'
PICTURES = [
    ("a_red.png", (220, 30, 30)),
    ("b_green.png", (30, 200, 40)),
    ("c_blue.png", (30, 40, 220)),
    ("d_yellow.png", (230, 220, 30)),
    ("e_magenta.png", (210, 40, 200)),
    ("f_cyan.png", (40, 210, 220)),
    ("g_white.png", (240, 240, 240)),
    ("h_orange.png", (240, 140, 20)),
    (AWKWARD, (120, 60, 20)),
    # Four quarters (QUARTERS), so that the views are checked against the
    # picture itself: each quarter where it belongs, none turned or mirrored.
    ("i_quarters.png", (128, 110, 118)),
]
QUARTERS = ((230, 40, 40), (40, 200, 60), (40, 60, 230), (200, 140, 130))  # TL, TR, BL, BR


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_browser(chromium, tmp, url, *what):
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-extensions", "--hide-scrollbars",
               "--user-data-dir=" + os.path.join(tmp, "profile"),
               "--window-size=%d,%d" % (VIEW_WIDTH, VIEW_HEIGHT),
               "--virtual-time-budget=8000", *what, url]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    done = subprocess.run(command, capture_output=True, timeout=120)
    if done.returncode != 0:
        fail("chromium failed on %s: %s" % (url, done.stderr.decode(errors="replace")[-2000:]))
    return done.stdout.decode("utf-8", errors="replace")


class DebuggingPipe:
    """A browser driven through --remote-debugging-pipe: JSON messages, each
    ended by a zero byte, written to its descriptor 3 and read from its 4."""

    def __init__(self, chromium, tmp, url):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-extensions",
                   "--hide-scrollbars", "--remote-debugging-pipe",
                   "--user-data-dir=" + os.path.join(tmp, "profile-pipe"),
                   "--window-size=%d,%d" % (VIEW_WIDTH, VIEW_HEIGHT), url]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")

        def descriptors():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(command, preexec_fn=descriptors, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer, self.next_id, self.session = b"", 0, None

    def call(self, method, params=None, session=True, passing=()):
        """The answer's result; an error whose message is in `passing` is
        returned as {"error": message} instead of failing the test."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                ready, _, _ = select.select([self.from_browser], [], [], 60)
                chunk = os.read(self.from_browser, 1 << 16) if ready else b""
                if not chunk:
                    fail("the browser stopped answering " + method)
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(text)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    if answer["error"].get("message") in passing:
                        return {"error": answer["error"]["message"]}
                    fail("%s: %s" % (method, answer["error"]))
                return answer["result"]

    def attach(self):
        for _ in range(100):
            pages = [t for t in self.call("Target.getTargets", session=False)["targetInfos"]
                     if t["type"] == "page"]
            if pages:
                break
            time.sleep(0.1)
        else:
            fail("the browser opened no page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": pages[0]["targetId"], "flatten": True},
                                 session=False)["sessionId"]

    def evaluate(self, expression):
        # The page may still be replacing the blank one the browser starts
        # with: its context then goes while the script runs, and the script
        # is run again in the page's own.
        for _ in range(50):
            result = self.call("Runtime.evaluate",
                               {"expression": expression, "awaitPromise": True,
                                "returnByValue": True},
                               passing=("Execution context was destroyed.",
                                        "Cannot find default execution context"))
            if "error" not in result:
                break
            time.sleep(0.1)
        else:
            fail("the page never settled for a script to run")
        if "exceptionDetails" in result:
            fail("the page's script failed: %r" % result["exceptionDetails"])
        return result["result"].get("value")

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def screenshot(chromium, tmp, url, path):
    """The page at `url` once every tile its view needs is drawn and has
    stayed so a moment (a zoom's animation may still load finer tiles), as a
    PNG at `path`. A busy machine may take long to decode the tiles; the
    screenshot waits for them rather than for a fixed time."""
    import base64
    pipe = DebuggingPipe(chromium, tmp, url)
    try:
        pipe.attach()
        settled = pipe.evaluate(
            "new Promise(function (done) { var calm = 0, tries = 0; (function look() {"
            " var root = document.documentElement;"
            " calm = root && root.getAttribute('data-tiles') === 'drawn' ?"
            " calm + 1 : 0; ++tries;"
            " if (calm >= 8) done(true); else if (tries > 1200) done(false);"
            " else setTimeout(look, 50); })(); })")
        if not settled:
            fail("the tiles of %s were never all drawn" % url)
        shot = pipe.call("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    finally:
        pipe.close()


def mean_colour(image, left, top, width, height):
    total = [0, 0, 0]
    pixels = image.crop((left, top, left + width, top + height)).getdata()
    for p in pixels:
        for c in range(3):
            total[c] += p[c]
    return [t / len(pixels) for t in total]


def difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / 3


def check_first_view(chromium, tmp, url, sheet, colours, name):
    """Every cell's colour where the page's first view shows it; returns the
    view's scale and the sheet's place in the window."""
    from PIL import Image
    path = os.path.join(tmp, name)
    screenshot(chromium, tmp, url, path)
    shot = Image.open(path).convert("RGB")
    scale = min(shot.width / sheet["width"], shot.height / sheet["height"])
    left = (shot.width - sheet["width"] * scale) / 2
    top = (shot.height - sheet["height"] * scale) / 2
    checked = 0
    for cell in sheet["cells"]:
        # Where in the cell to look (fractions of its sides) and what is
        # there: the middle of a plain picture, each quarter's middle of the
        # picture of quarters.
        points = [(0.5, 0.5, colours[cell["name"]])]
        if cell["name"] == "i_quarters.png":
            points = [(0.25 + 0.5 * (i % 2), 0.25 + 0.5 * (i // 2), quarter)
                      for i, quarter in enumerate(QUARTERS)]
        for across, down, want in points:
            x = left + (cell["x"] + cell["width"] * across) * scale
            y = top + (cell["y"] + cell["height"] * down) * scale
            # The viewer's buttons (top left) and its overview (top right)
            # lie over the sheet there.
            if (x < 200 and y < 80) or (x > shot.width * 0.7 and y < shot.height * 0.3):
                continue
            seen = mean_colour(shot, int(x) - 5, int(y) - 5, 10, 10)
            if difference(seen, want) > 25:
                fail("the first view of %s shows %r at (%d, %d) where %r is, %r" %
                     (url, seen, x, y, cell["name"], want))
            checked += 1
    if checked < 6:
        fail("too few cells were checked in the first view")
    return scale, left, top


class TipText(html.parser.HTMLParser):
    """The text of the element with id "tip", and every img's src."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth, self.text, self.images = 0, "", []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "img":
            self.images.append(attrs.get("src", ""))
        if self.depth or attrs.get("id") == "tip":
            self.depth += 1

    def handle_endtag(self, tag):
        if self.depth:
            self.depth -= 1

    def handle_data(self, data):
        if self.depth:
            self.text += data


def main():
    if len(sys.argv) < 2:
        fail("usage: zoom_page.py COMMAND...")
    chromium = browser()
    if not chromium:
        print("SKIP: chromium is not installed (scripts/setup installs it)")
        return SKIP
    try:
        from PIL import Image
    except ImportError:
        fail("Pillow is missing: run scripts/setup")

    tmp = tempfile.mkdtemp()
    try:
        pictures = os.path.join(tmp, "pictures")
        os.mkdir(pictures)
        for name, colour in PICTURES:
            picture = Image.new("RGB", (160, 120), colour)
            if name == "i_quarters.png":
                for i, quarter in enumerate(QUARTERS):
                    left, top = 80 * (i % 2), 60 * (i // 2)
                    picture.paste(quarter, (left, top, left + 80, top + 60))
            picture.save(os.path.join(pictures, name), "PNG")
        out = os.path.join(tmp, "sheet out")
        command = sys.argv[1:]
        if "{dir}" in command and "{out}" in command:
            command = [{"{dir}": pictures, "{out}": out}.get(word, word) for word in command]
        else:
            command += [pictures, out]
        made = subprocess.run(command, capture_output=True, timeout=120)
        if made.returncode != 0:
            fail("the sheet was not made: " + made.stderr.decode(errors="replace"))
        for part in (".html", ".json", ".dzi", "_files/0/0_0.jpg", "_viewer/openseadragon.min.js",
                     "_viewer/LICENSE.txt"):
            if not os.path.exists(out + part):
                fail("the sheet has no " + os.path.basename(out) + part)
        with open(out + ".json", encoding="utf-8") as f:
            sheet = json.load(f)
        colours = dict(PICTURES)
        cells = sheet["cells"]
        if sorted(c["name"] for c in cells) != sorted(colours):
            fail("the cells' names are not the pictures': %r" % [c["name"] for c in cells])
        url = "file://" + out.replace(" ", "%20") + ".html"

        # The first view: the whole sheet fitted into the window, centred;
        # from the disk, and from a web server.
        scale, left, top = check_first_view(chromium, tmp, url, sheet, colours, "first.png")
        server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1",
                                   "0"], cwd=tmp, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            banner = server.stdout.readline()  # "Serving HTTP on 127.0.0.1 port N ..."
            port = banner.split(" port ")[1].split()[0]
            served = "http://127.0.0.1:%s/%s.html" % (port, os.path.basename(out).replace(" ", "%20"))
            check_first_view(chromium, tmp, served, sheet, colours, "served.png")
        finally:
            server.kill()
            server.wait()

        # #cell=N: the view filled by that cell (not the one in the middle).
        index = 0
        zoomed = os.path.join(tmp, "zoomed.png")
        screenshot(chromium, tmp, url + "#cell=%d" % index, zoomed)
        shot = Image.open(zoomed).convert("RGB")
        want = colours[cells[index]["name"]]
        for w, h in ((200, 200), (int(shot.width * 0.8), int(shot.height * 0.6))):
            seen = mean_colour(shot, (shot.width - w) // 2, (shot.height - h) // 2, w, h)
            if difference(seen, want) > 12:
                fail("#cell=%d shows %r in the middle %dx%d, not the cell's %r" %
                     (index, seen, w, h, want))

        # Zoomed into the cell of quarters: its picture fills the view, each
        # quarter on its side of the middle (points close to the middle,
        # clear of the viewer's buttons and overview).
        quarters = next(i for i, c in enumerate(cells) if c["name"] == "i_quarters.png")
        screenshot(chromium, tmp, url + "#cell=%d" % quarters, zoomed)
        shot = Image.open(zoomed).convert("RGB")
        middle_x, middle_y = shot.width // 2, shot.height // 2
        for i, quarter in enumerate(QUARTERS):
            x = middle_x + (-120 if i % 2 == 0 else 120)
            y = middle_y + (-80 if i // 2 == 0 else 80)
            seen = mean_colour(shot, x - 10, y - 10, 20, 20)
            if difference(seen, quarter) > 20:
                fail("#cell=%d shows %r at (%d, %d), where the picture's quarter is %r" %
                     (quarters, seen, x, y, quarter))

        # The box of the cell with the awkward name: the name as text, and
        # no picture of the name's making.
        awkward = next(i for i, c in enumerate(cells) if c["name"] == AWKWARD)
        dom = run_browser(chromium, tmp, url + "#cell=%d" % awkward, "--dump-dom")
        parser = TipText()
        parser.feed(dom)
        if not parser.text.startswith(AWKWARD + "\n"):
            fail("the box shows %r, not the name %r" % (parser.text, AWKWARD))
        if "160 \u00d7 120" not in parser.text:
            fail("the box does not give the picture's size: %r" % parser.text)
        if "x" in parser.images:
            fail("the name's markup became part of the page")
        # The pointer resting on a cell of the first view brings its box;
        # moved onto the gap between cells, the box goes.
        pipe = DebuggingPipe(chromium, tmp, url)
        try:
            pipe.attach()
            pipe.evaluate("new Promise(function (done) { (function wait() {"
                          " document.querySelector('.openseadragon-canvas canvas') &&"
                          " document.readyState === 'complete' ? setTimeout(done, 300) :"
                          " setTimeout(wait, 50); })(); })")
            # The window's inner size, which need not be the screenshot's.
            inner = pipe.evaluate("[window.innerWidth, window.innerHeight]")
            scale = min(inner[0] / sheet["width"], inner[1] / sheet["height"])
            left = (inner[0] - sheet["width"] * scale) / 2
            top = (inner[1] - sheet["height"] * scale) / 2
            read_tip = ("new Promise(function (done) { setTimeout(function () {"
                        " var tip = document.getElementById('tip');"
                        " done(tip.style.display === 'none' ? '' : tip.textContent); }, 600); })")
            for cell in cells[3:6]:
                x = left + (cell["x"] + cell["width"] / 2) * scale
                y = top + (cell["y"] + cell["height"] / 2) * scale
                pipe.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
                shown = pipe.evaluate(read_tip)
                if not shown.startswith(cell["name"] + "\n"):
                    fail("resting on %r shows %r" % (cell["name"], shown))
            gap = cells[0]["x"] + cells[0]["width"] + 2
            pipe.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": left + gap * scale,
                                                   "y": top + cells[0]["y"] * scale + 30})
            shown = pipe.evaluate(read_tip)
            if shown:
                fail("the box stays over the gap between cells: %r" % shown)
        finally:
            pipe.close()
        print("zoom page: first view, #cell, the name box and the pointer's box checked")
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
