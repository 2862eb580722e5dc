import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useDisableTextAssist } from '../src/ui/useDisableTextAssist';

function Assist() {
  useDisableTextAssist();
  return null;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

function treated(el: Element): boolean {
  return (
    el.getAttribute('autocorrect') === 'off' &&
    el.getAttribute('autocapitalize') === 'off' &&
    el.getAttribute('spellcheck') === 'false' &&
    (el as HTMLElement).spellcheck === false
  );
}

function fixture(): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = `
    <input id="i"><textarea id="ta"></textarea>
    <div id="ce" contenteditable="true"></div><div id="ce2" contenteditable=""></div>
    <div id="pt" contenteditable="plaintext-only"></div>
    <div id="off" contenteditable="false"></div><button id="b">x</button>`;
  document.body.appendChild(host);
  return host;
}

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  document.documentElement.removeAttribute('data-platform');
});

describe('useDisableTextAssist', () => {
  it('on macOS treats existing, added and focused text fields and leaves other elements alone', async () => {
    document.documentElement.setAttribute('data-platform', 'macos');
    const host = fixture();
    render(<Assist />);
    for (const id of ['i', 'ta', 'ce', 'ce2', 'pt']) expect(treated(host.querySelector(`#${id}`)!), id).toBe(true);
    for (const id of ['off', 'b']) expect(host.querySelector(`#${id}`)!.hasAttribute('autocorrect'), id).toBe(false);
    expect(document.body.hasAttribute('autocorrect')).toBe(false);

    const added = document.createElement('section');
    added.innerHTML = '<p><textarea id="late"></textarea></p>';
    const lone = document.createElement('input');
    document.body.append(added, lone);
    await tick();
    expect(treated(added.querySelector('#late')!)).toBe(true);
    expect(treated(lone)).toBe(true);

    // A field that became editable after insertion is caught when it takes the focus.
    const div = document.createElement('div');
    div.tabIndex = 0;
    document.body.appendChild(div);
    await tick();
    div.setAttribute('contenteditable', 'true');
    div.focus();
    expect(treated(div)).toBe(true);
  });

  it('keeps watching while any user is mounted and stops after the last unmounts', async () => {
    document.documentElement.setAttribute('data-platform', 'macos');
    const a = render(<Assist />);
    const b = render(<Assist />);
    a.unmount();
    const first = document.createElement('input');
    document.body.appendChild(first);
    await tick();
    expect(treated(first)).toBe(true);
    b.unmount();
    const second = document.createElement('input');
    document.body.appendChild(second);
    await tick();
    second.focus();
    expect(second.hasAttribute('autocorrect')).toBe(false);
  });

  it.each(['linux', 'windows', null])('on platform %j text fields keep their defaults', async (platform) => {
    if (platform) document.documentElement.setAttribute('data-platform', platform);
    const host = fixture();
    render(<Assist />);
    const late = document.createElement('textarea');
    document.body.appendChild(late);
    await tick();
    late.focus();
    for (const el of [...host.querySelectorAll('input, textarea, [contenteditable]'), late]) {
      expect(el.hasAttribute('autocorrect')).toBe(false);
      expect(el.hasAttribute('spellcheck')).toBe(false);
    }
  });
});
