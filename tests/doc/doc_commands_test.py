#!/usr/bin/env python3
"""The documentation's commands run as shown.

Every ```sh block of README.md and doc/*.md runs from the top of the tree, headless, with the
optimised program of the tree on the PATH (as `vorn`) and a device folder of its own per page, and
must end with status 0. A comment on the line before a block says how it is run:

  <!-- docs-test: keys: <line> ; <line> ... -->   a key script fed to vorn (VORN_INPUT_SCRIPT), so
                                                   that a block that waits for the user ends
  <!-- docs-test: skip: <why> -->                  not run (it installs into the system, needs a
                                                   window, or builds and runs for minutes); it is
                                                   still parsed by bash, and the files of the tree
                                                   and the build targets it names must exist

The demos a page names (com.vorn.demo.X) must exist. Links between the pages must lead to a page and a heading that exist, and the README stays a front
page: under 200 lines.

  doc_commands_test.py <source tree> <test build> <work folder> [page ...]
"""
import os
import re
import shutil
import subprocess
import sys

BLOCK_TIMEOUT = 900  # the first scripts/run.sh may bring the optimised program up to date
DIRECTIVE = re.compile(r'^<!--\s*docs-test:\s*(keys|skip):\s*(.*?)\s*-->$')
TREE_PATH = re.compile(r'(?<![\w/.-])((?:scripts|tests|doc|image|cmake|wince|kernel|compiler|port|'
                       r'lcdui|nativeui|net|wma|pim|media|certs|gles|m3g)/[\w./-]*\w)')
TARGET = re.compile(r'--target\s+([\w ]+?)(?:\s*(?:&&|;|$|\n))')


def blocks(text):
    """Yields (line number, directive, argument, code) for each ```sh block."""
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        if lines[i].strip() == '```sh':
            start = i
            j = start - 1
            while j >= 0 and not lines[j].strip():
                j -= 1
            match = DIRECTIVE.match(lines[j].strip()) if j >= 0 else None
            i += 1
            body = []
            while i < len(lines) and lines[i].strip() != '```':
                body.append(lines[i])
                i += 1
            yield (start + 1, match.group(1) if match else None, match.group(2) if match else None,
                   '\n'.join(body) + '\n')
        i += 1


def anchor(heading):
    """The anchor a Markdown renderer gives a heading (GitHub's rule)."""
    text = heading.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def check_links(source, page, text, failures):
    folder = os.path.dirname(os.path.join(source, page))
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'^[a-z]+:', target):
            continue
        path, _, fragment = target.partition('#')
        file = os.path.normpath(os.path.join(folder, path)) if path else os.path.join(source, page)
        if not os.path.exists(file):
            failures.append(f'{page}: the link {target} leads to no file')
            continue
        if fragment:
            with open(file, encoding='utf-8') as f:
                anchors = {anchor(line.lstrip('#')) for line in f if line.startswith('#')}
            if fragment not in anchors:
                failures.append(f'{page}: the link {target} leads to no heading')


def build_targets(build):
    out = subprocess.run(['cmake', '--build', build, '--target', 'help'], capture_output=True,
                         text=True, check=False).stdout
    return {m.group(1) for m in re.finditer(r'^\.\.\. (\S+)', out, re.M)}


def main():
    source, build, work = (os.path.abspath(a) for a in sys.argv[1:4])
    pages = sys.argv[4:] or ['README.md'] + sorted(
        'doc/' + name for name in os.listdir(os.path.join(source, 'doc')) if name.endswith('.md'))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    release = os.path.join(source, 'build', 'release')
    failures = []
    targets = None
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as f:
        readme_lines = sum(1 for _ in f)
    if readme_lines >= 200:
        failures.append(f'README.md has {readme_lines} lines: the front page keeps under 200')
    for page in pages:
        with open(os.path.join(source, page), encoding='utf-8') as f:
            text = f.read()
        check_links(source, page, text, failures)
        for demo in sorted(set(re.findall(r'\bcom\.vorn\.demo\.(\w+)', text))):
            if not os.path.exists(os.path.join(source, 'image/java/com/vorn/demo', demo + '.java')):
                failures.append(f'{page}: there is no demo com.vorn.demo.{demo}')
        device = os.path.join(work, page.replace('/', '_') + '.device')
        for number, kind, argument, code in blocks(text):
            where = f'{page}:{number}'
            syntax = subprocess.run(['bash', '-n'], input=code, capture_output=True, text=True)
            if syntax.returncode != 0:
                failures.append(f'{where}: bash cannot parse the block: {syntax.stderr.strip()}')
                continue
            for path in TREE_PATH.findall(code):
                if not os.path.exists(os.path.join(source, path)):
                    failures.append(f'{where}: {path} is not in the tree')
            if kind == 'skip':
                if targets is None:
                    targets = build_targets(build)
                for names in TARGET.findall(code):
                    for name in names.split():
                        # A fuzz target of the fuzz build is its seed replay in the test build.
                        if name not in targets and name + '_replay' not in targets:
                            failures.append(f'{where}: the build has no target {name}')
                print(f'{where}: not run ({argument})')
                continue
            env = dict(os.environ, VORN_HEADLESS='1', VORN_DEVICE_ROOT=device,
                       VORN_SCREEN_PNG=os.path.join(work, 'screen.png'),
                       PATH=release + os.pathsep + os.environ.get('PATH', ''))
            env.pop('DISPLAY', None)
            env.pop('WAYLAND_DISPLAY', None)
            if kind == 'keys':
                script = os.path.join(work, f'keys-{page.replace("/", "_")}-{number}.txt')
                with open(script, 'w', encoding='utf-8') as f:
                    f.write('\n'.join(part.strip() for part in argument.split(';')) + '\n')
                env['VORN_INPUT_SCRIPT'] = script
            try:
                run = subprocess.run(['bash', '-euo', 'pipefail', '-c', code], cwd=source, env=env,
                                     capture_output=True, text=True, timeout=BLOCK_TIMEOUT)
            except subprocess.TimeoutExpired:
                failures.append(f'{where}: the block did not end within {BLOCK_TIMEOUT} s')
                continue
            if run.returncode != 0:
                failures.append(f'{where}: the block ended with status {run.returncode}:\n'
                                f'{code}--- output:\n{run.stdout[-3000:]}{run.stderr[-3000:]}')
            else:
                print(f'{where}: ran')
    for failure in failures:
        print('FAILED: ' + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
