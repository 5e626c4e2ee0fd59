#!/usr/bin/env python3
"""Checks a game directory's plain-text script the way an author would before
shipping it (by default the bundled demo):

- the script decodes as Shift_JIS (cp932), line ends are LF or CR LF;
- every label jumped to, called or offered in a choice exists, no label twice,
  the labels define and start exist, every defsub name has its label;
- every picture the script names exists (tags stripped, names matched without
  regard to case), plus the cursor and lookback pictures that game loads by
  default; PNG and BMP headers are sane and animation cells divide the width;
- text: no text in the define section; single-byte characters only inside the
  control sequences (the text display draws loose single bytes in pairs, so a
  stray one swallows the next character); ruby groups are well formed; no
  line is wider than the text window and no page has more lines than it holds;
  a text line that does not end in a wait is not followed by a command that
  would close the window before it can be read;
- the directory stays well under 1 MB.

    python3 scripts/check-demo.py [game-directory]

Exit status 0 when nothing is wrong, 1 otherwise.
"""

import os
import re
import struct
import sys

TEXT_START = set(b"\\@%/$?([!`,#\"0123456789")
SIZE_LIMIT = 1024 * 1024
DEFAULT_PICTURES = ["cursor0.bmp", "cursor1.bmp", "uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"]
# commands that may follow a text line without a wait: they keep the window open
KEEPS_WINDOW = {"select", "br", "locate", "goto", "selgosub", "selnum"}
# after these the next line is reached only by a jump
TERMINATORS = {"goto", "return", "end", "select", "selgosub", "tablegoto", "reset", "definereset"}
# every command the engine knows; a name outside these (and the script's own
# defsub commands) would only print "not supported"
KNOWN_COMMANDS = set("""
zenkakko windoweffect windowchip windowback versionstr usewheel useescspc underline transmode time
textgosub tan sub stralias spi soundpressplgin skip sin shadedistance selectvoice selectcolor savenumber
savename sar rubyon rubyoff roff rmenu return pretextgosub pagetag numalias nsadir nsa notif next ns3 ns2
mul movl mov10 mov9 mov8 mov7 mov6 mov5 mov4 mov3 mov mode_saya mode_ext mod mid menusetwindow
menuselectvoice menuselectcolor maxkaisoupage lookbacksp lookbackcolor loadgosub linepage2 linepage len
labellog kidokuskip kidokumode itoa2 itoa intlimit inc if humanz goto gosub globalon getparam for filelog
effectcut effectblank effect div dim defvoicevol defsub defsevol defmp3vol defaultspeed defaultfont dec
date cos cmp clickvoice clickstr break automode atoi arc add
click delay wait waittimer resettimer gettimer getbtntimer autoclick automode_time skipoff isskip trap
lr_trap getzxc gettab getpageup getpage getinsert getfunction getenter getcursor spclclk getmousepos btndef
btn spbtn existspbtn cellcheckspbtn exbtn cellcheckexbtn exbtn_d spstr btnwait btnwait2 textbtnwait
selectbtnwait btntime btntime2 btndown select selgosub selnum csel cselbtn cselgoto getcselnum getcselstr
systemcall rmode lookbackbutton lookbackflush menu_full menu_window menu_automode savegame savegame2
loadgame savefileexist savetime saveon saveoff definereset game reset end setcursor abssetcursor
getcursorpos movemousecursor isdown isfull ispage getversion caption fileexist jumpf jumpb tablegoto texec
input split splitstring rnd rnd2 getreg exec_dll getret
lsp lsph lsp2 lsph2 msp msp2 amsp amsp2 csp csp2 vsp vsp2 cell allsphide allspresume allsp2hide
allsp2resume spreload getspmode getspsize bg ld cl humanorder tal print bar barclear prnum prnumclear
monocro nega quake quakex quakey repaint ofscopy ofscpy bgcopy bgcpy sp_rgb_gradation blt draw drawclear
drawfill drawbg drawbg2 drawsp drawsp2 drawsp3 drawtext getscreenshot savescreenshot savescreenshot2
setwindow setwindow3 setwindow2 erasetextwindow texton textoff textshow texthide textclear textspeed indent
locate tateyoko br puttext checkpage getlog gettaglog gettext gettag strsp logsp logsp2
play playonce playstop wave waveloop wavestop mp3 mp3loop mp3save mp3stop mp3vol bgm bgmonce bgmstop bgmvol
loopbgm loopbgmstop dwave dwaveloop dwaveload dwaveplay dwaveplayloop dwavestop stop chvol voicevol sevol
getbgmvol getmp3vol getsevol getvoicevol mpegplay movie avi
""".split())


def is_lead(b):
    return 0x80 <= b <= 0x9F or 0xE0 <= b <= 0xFC


class Checker:
    def __init__(self, root):
        self.root = root
        self.errors = []
        self.warnings = []
        self.listing = {}
        for name in os.listdir(root):
            self.listing.setdefault(name.lower(), name)

    def error(self, line, msg):
        self.errors.append("0.txt:%d: %s" % (line, msg) if line else msg)

    def warn(self, line, msg):
        self.warnings.append("0.txt:%d: %s" % (line, msg) if line else msg)

    # ------------------------------------------------------------ loading

    def load(self):
        path = os.path.join(self.root, "0.txt")
        try:
            data = open(path, "rb").read()
        except OSError as e:
            self.error(0, "can't read the script: %s" % e)
            return None
        try:
            data.decode("cp932")
        except UnicodeDecodeError as e:
            line = data[:e.start].count(b"\n") + 1
            self.error(line, "not valid Shift_JIS (cp932) at byte %d" % e.start)
            return None
        if re.search(rb"\r(?!\n)", data):
            self.warn(0, "lone CR line ends")
        i = 0
        while i < len(data):
            b = data[i]
            if is_lead(b):
                if i + 1 >= len(data) or not (0x40 <= data[i + 1] <= 0xFC and data[i + 1] != 0x7F):
                    self.error(data[:i].count(b"\n") + 1, "broken two-byte character at byte %d" % i)
                    return None
                i += 2
                continue
            if b in (0x80, 0xA0) or b >= 0xFD:
                self.error(data[:i].count(b"\n") + 1, "byte 0x%02X is no Shift_JIS character" % b)
                return None
            i += 1
        return data.replace(b"\r\n", b"\n").split(b"\n")

    # ------------------------------------------------------------ pictures

    def picture(self, line, tagged):
        """Checks one image string: its file exists, and its cells divide the
        picture width before and after the engine halves it on loading."""
        s = tagged
        cells = 1
        if s.startswith(b":"):
            end = s.find(b";")
            if end < 0:
                self.error(line, "image tag without ';': %s" % s.decode("cp932"))
                return
            tag = s[1:end].lstrip(b" ")
            if tag.startswith(b"s"):
                return  # a text sprite names no file
            m = re.search(rb"/(\d+)", tag)
            if m:
                cells = int(m.group(1))
                if cells == 0:
                    self.error(line, "image tag with 0 cells")
                    return
                durations = tag[m.end():]
                m2 = re.match(rb",<([\d,]*)>", durations)
                if m2 and len(m2.group(1).split(b",")) != cells:
                    self.error(line, "%d cells but %d durations" % (cells, len(m2.group(1).split(b","))))
            s = s[end + 1:]
        name = s.decode("cp932")
        if not re.search(r"\.(png|bmp|jpg|jpeg)$", name, re.I):
            return
        self.file(line, name, cells)

    def file(self, line, name, cells=1):
        real = self.listing.get(name.replace("\\", "/").lower())
        if real is None:
            self.error(line, "picture not found: %s" % name)
            return
        data = open(os.path.join(self.root, real), "rb").read()
        size = None
        if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
            size = struct.unpack(">II", data[16:24])
        elif data[:2] == b"BM" and len(data) >= 26:
            w, h = struct.unpack("<ii", data[18:26])
            size = (w, abs(h))
        else:
            self.error(line, "not a PNG or BMP file: %s" % name)
            return
        w, h = size
        if not (0 < w <= 4096 and 0 < h <= 4096):
            self.error(line, "absurd picture size %dx%d: %s" % (w, h, name))
        elif w % cells or (w // 2) % cells:
            self.error(line, "%d cells do not divide the width %d of %s" % (cells, w, name))

    # ------------------------------------------------------------ text

    def text_cells(self, line, text, col):
        """Walks one text line as the text display does; returns the cells the
        line takes, whether it ends in a wait, and the lines it adds."""
        i, n = 0, len(text)
        wait = None
        ruby_body = None
        while i < n:
            b = text[i]
            if is_lead(b):
                if i + 1 >= n:
                    self.error(line, "two-byte character cut by the line end")
                    break
                if ruby_body is not None:
                    ruby_body += 1
                col += 1
                i += 2
                wait = None
                continue
            if b in (0x40, 0x5C):  # @ and backslash
                wait = b
                i += 1
                continue
            m = re.match(rb"!(?:sd|[swd]\d+)", text[i:])
            if m:
                i += m.end()
                continue
            m = re.match(rb"#[0-9a-fA-F]{6}", text[i:])
            if m:
                i += 7
                continue
            if b == 0x28:  # (
                close = text.find(b")", i)
                slash = text.find(b"/", i)
                if close < 0 or slash < 0 or slash > close:
                    self.error(line, "ruby group needs (body/reading)")
                ruby_body = 0
                ruby_col = col
                i += 1
                continue
            if b == 0x2F and ruby_body is not None:  # the / of a ruby group
                body = ruby_body
                ruby_body = None
                if ruby_col + body >= self.grid[0] - 1:
                    self.error(line, "ruby body at cell %d does not fit the line; it would wrap" % ruby_col)
                i = text.find(b")", i) + 1
                continue
            if b == 0x2F and i == n - 1:  # / at the end: the next line joins this one
                wait = "join"
                i += 1
                continue
            if b == 0x5F:  # _ only exempts the next character from the click test
                i += 1
                continue
            self.error(line, "single-byte character %r in text: the display draws single bytes in "
                             "pairs, use full-width characters" % chr(b))
            i += 1
        return col, wait

    # ------------------------------------------------------------ the script

    def run(self):
        lines = self.load()
        if lines is None:
            return
        labels = {}
        jumps = []
        defsubs = []
        user_commands = set()
        self.grid = (23, 16)
        page_lines = 0
        page_start = 0
        col = 0
        in_define = False
        pending_text = None  # line number of a text line without a wait, window open
        after_jump = False
        jump_state = {}
        for no, raw in enumerate(lines, 1):
            s = raw.lstrip(b" \t")
            if not s or s.startswith(b";"):
                continue
            if s.startswith(b"*"):
                m = re.match(rb"\*\s*([A-Za-z0-9_]+)", s)
                name = m.group(1).lower().decode() if m else ""
                if name in labels:
                    self.error(no, "label *%s defined twice (first at line %d)" % (name, labels[name]))
                labels[name] = no
                in_define = name == "define"
                if after_jump:
                    # reached only by a jump: start from what the jump left, or a fresh page
                    page_lines, col = jump_state.get(name, (0, 0))
                    page_start = no + 1
                    pending_text = None
                after_jump = False
                continue
            if s[0] in TEXT_START or s[0] >= 0x80:
                if in_define:
                    self.error(no, "text in the define section")
                end_col, wait = self.text_cells(no, s, col)
                if end_col > self.grid[0]:
                    self.error(no, "text line of %d cells is wider than the window (%d)" % (end_col, self.grid[0]))
                if wait == "join":
                    col = end_col
                    continue
                col = 0
                page_lines += max(1, -(-end_col // self.grid[0]))
                if page_lines > self.grid[1]:
                    self.error(no, "page begun at line %d has %d lines; the window holds %d"
                               % (page_start, page_lines, self.grid[1]))
                if wait == 0x5C:
                    page_lines = 0
                    page_start = no + 1
                pending_text = None if wait else no
                after_jump = False
                continue
            # a command line: its name, then arguments up to a ':' outside quotes
            for stmt in split_statements(s):
                m = re.match(rb"_?([A-Za-z_][A-Za-z0-9_]*)", stmt)
                if not m:
                    continue
                cmd = m.group(1).lower().decode()
                args = stmt[m.end():]
                if cmd not in KNOWN_COMMANDS and cmd not in user_commands:
                    self.error(no, "unknown command '%s'" % cmd)
                after_jump = cmd in TERMINATORS
                if cmd in ("goto", "if", "notif"):
                    for target in re.findall(rb"goto\s*\*\s*([A-Za-z0-9_]+)", stmt, re.I):
                        jump_state.setdefault(target.lower().decode(), (page_lines, col))
                if pending_text is not None and cmd not in KEEPS_WINDOW:
                    self.warn(no, "'%s' follows the text of line %d, which has no wait" % (cmd, pending_text))
                pending_text = None
                if cmd == "game":
                    in_define = False
                elif cmd == "defsub":
                    defsubs.append((no, args.strip().lower().decode()))
                    user_commands.add(args.strip().lower().decode())
                elif cmd == "setwindow":
                    nums = re.findall(rb"-?\d+", args.split(b'"')[0])
                    if len(nums) >= 4:
                        self.grid = (int(nums[2]), int(nums[3]))
                    page_lines, col, page_start = 0, 0, no + 1
                elif cmd in ("textclear", "select", "selgosub", "selnum"):
                    page_lines, col, page_start = 0, 0, no + 1
                elif cmd == "br":
                    page_lines += 1
                elif cmd == "locate":
                    nums = re.findall(rb"-?\d+", args)
                    if len(nums) == 2:
                        if int(nums[0]) >= 0:
                            col = int(nums[0])
                        if int(nums[1]) >= 0:
                            page_lines = int(nums[1])
                for q in re.findall(rb'"([^"\n]*)"', args):
                    self.picture(no, q)
                unquoted = re.sub(rb'"[^"\n]*"', b"", args)
                for target in re.findall(rb"\*\s*([A-Za-z0-9_]+)", unquoted):
                    jumps.append((no, target.lower().decode()))
        for name in ("define", "start"):
            if name not in labels:
                self.error(0, "no *%s label" % name)
        for no, target in jumps:
            if target not in labels:
                self.error(no, "label *%s is not defined" % target)
        for no, name in defsubs:
            if name not in labels:
                self.error(no, "defsub %s has no label *%s" % (name, name))
        for name in DEFAULT_PICTURES:
            self.file(0, name)
        total = sum(os.path.getsize(os.path.join(self.root, f)) for f in os.listdir(self.root)
                    if os.path.isfile(os.path.join(self.root, f)))
        if total >= SIZE_LIMIT:
            self.error(0, "the game directory holds %d bytes; keep it under %d" % (total, SIZE_LIMIT))
        self.total = total
        self.label_count = len(labels)


def split_statements(s):
    out, cur, quoted = [], bytearray(), False
    i = 0
    while i < len(s):
        b = s[i]
        if is_lead(b) and i + 1 < len(s):
            cur += s[i:i + 2]
            i += 2
            continue
        if b == 0x22:
            quoted = not quoted
        elif not quoted and b == 0x3B:  # ; starts a comment
            break
        elif not quoted and b == 0x3A:  # : separates commands
            out.append(bytes(cur).strip())
            cur = bytearray()
            i += 1
            continue
        cur.append(b)
        i += 1
    out.append(bytes(cur).strip())
    return [x for x in out if x]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "..", "demo")
    c = Checker(root)
    c.run()
    for w in c.warnings:
        print("warning:", w)
    for e in c.errors:
        print("error:", e)
    if c.errors:
        print("%d error(s)" % len(c.errors))
        return 1
    print("demo script OK: %d labels, %d bytes in the game directory" % (c.label_count, c.total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
