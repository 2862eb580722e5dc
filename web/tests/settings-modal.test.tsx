import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setLang } from '../src/i18n';
import { SettingsModal, type SettingsModalProps } from '../src/ui/settings';
import type { Settings } from '../src/App/types';
import { zeroUsage } from '../src/App/helpers';
import { DEFAULT_QQ_STATE } from '../src/qq-settings';

const openUrl = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('../src/platform/opener', () => ({ openUrl }));

afterEach(() => {
  cleanup();
  act(() => setLang('en'));
  openUrl.mockClear();
});

const settings: Settings = {
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: 4,
  workspaceDir: '/home/u/proj',
  recentWorkspaces: [],
  model: 'deepseek-v4-flash',
  editor: 'code -g',
  baseUrl: 'https://proxy.example',
  version: '1',
};

function props(over: Partial<SettingsModalProps> = {}): SettingsModalProps {
  return {
    settings,
    balance: null,
    usage: zeroUsage(),
    currency: 'USD',
    theme: 'dark',
    themeStyle: 'graphite',
    fontScale: 'medium',
    fontFamily: 'sans',
    customFontFamily: '',
    mcpSpecs: [],
    mcpBridged: false,
    skills: [],
    memory: [],
    memoryDetail: null,
    qq: null,
    onClose: vi.fn(),
    onSave: vi.fn(),
    onSaveApiKey: vi.fn(),
    onLoadQQ: vi.fn(),
    onConnectQQ: vi.fn(),
    onDisconnectQQ: vi.fn(),
    onSaveQQConfig: vi.fn(),
    onOpenQQApplyLink: vi.fn(),
    onPickWorkspace: vi.fn(),
    onAddMcpSpec: vi.fn(),
    onRemoveMcpSpec: vi.fn(),
    onReadMemory: vi.fn(),
    onSetTheme: vi.fn(),
    onSetThemeStyle: vi.fn(),
    onSetFontScale: vi.fn(),
    onSetFontFamily: vi.fn(),
    onSetCustomFontFamily: vi.fn(),
    ...over,
  };
}

const row = (name: string) => screen.getByText(name, { selector: '.n' }).closest('.setting-row') as HTMLElement;
const input = (name: string) => row(name).querySelector('input') as HTMLInputElement;
const nav = (label: string) => fireEvent.click(screen.getByText(label, { selector: '.settings-side .row' }));
// Buttons by their accessible name (label, else text); cheaper than role queries in jsdom.
const buttons = (scope: ParentNode, name: string) =>
  [...scope.querySelectorAll('button')].filter((b) => (b.getAttribute('aria-label') ?? b.textContent) === name);
const btn = (scope: ParentNode, name: string) => {
  const found = buttons(scope, name);
  expect(found, `one button "${name}"`).toHaveLength(1);
  return found[0] as HTMLButtonElement;
};

describe('dialog frame', () => {
  it('closes on Escape also from a focused field, and on the mask but not inside the panel', () => {
    const p = props();
    render(<SettingsModal {...p} />);
    const field = input('Editor');
    field.focus();
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    act(() => {
      field.dispatchEvent(ev);
    });
    expect(ev.defaultPrevented).toBe(true);
    expect(p.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('.settings')!);
    fireEvent.click(document.querySelector('.settings-body')!);
    expect(p.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('.settings-mask')!);
    expect(p.onClose).toHaveBeenCalledTimes(2);
    fireEvent.click(btn(document, 'Close'));
    expect(p.onClose).toHaveBeenCalledTimes(3);
  });

  it('does not listen for Escape while its tab is hidden', () => {
    const p = props({ active: false });
    const { rerender } = render(<SettingsModal {...p} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onClose).not.toHaveBeenCalled();
    rerender(<SettingsModal {...p} active />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });

  it('lists the pages in order, starts on the requested one and switches through the navigation', () => {
    render(<SettingsModal {...props({ initialPage: 'rules' })} />);
    const rows = [...document.querySelectorAll('.settings-side .row')];
    expect(rows.map((r) => r.textContent)).toEqual([
      'General', 'Models', 'MCP Servers', 'Skills', 'Memory', 'Approval Rules', 'Account & Billing', 'Shortcuts',
    ]);
    expect(document.querySelector('.settings-side .row[data-active]')?.textContent).toBe('Approval Rules');
    expect(document.querySelector('.settings-head h2')?.textContent).toBe('Approval Rules');
    nav('Models');
    expect(document.querySelector('.settings-head .desc')?.textContent).toBe('Default model & sampling parameters');
    expect(document.querySelector('.model-grid')).not.toBeNull();
  });

  it('shows the API and QQ sections on the general page only', () => {
    render(<SettingsModal {...props()} />);
    expect(screen.getByText('DeepSeek API')).toBeTruthy();
    expect(screen.getByText('QQ Channel')).toBeTruthy();
    nav('Models');
    expect(screen.queryByText('DeepSeek API')).toBeNull();
    expect(screen.queryByText('QQ Channel')).toBeNull();
  });

  it('forgets drafts on a page switch', () => {
    render(<SettingsModal {...props()} />);
    fireEvent.change(input('Editor'), { target: { value: 'vim' } });
    nav('Models');
    nav('General');
    expect(input('Editor').value).toBe('code -g');
  });
});

describe('general page', () => {
  it('sends editor and base URL on every blur, trimmed, and does not refill them from later snapshots', () => {
    const p = props();
    const { rerender } = render(<SettingsModal {...p} />);
    fireEvent.blur(input('Editor'));
    expect(p.onSave).toHaveBeenLastCalledWith({ editor: 'code -g' });
    fireEvent.change(input('Editor'), { target: { value: '  ' } });
    fireEvent.blur(input('Editor'));
    expect(p.onSave).toHaveBeenLastCalledWith({ editor: '' });
    fireEvent.change(input('DeepSeek base URL'), { target: { value: ' https://x ' } });
    fireEvent.blur(input('DeepSeek base URL'));
    expect(p.onSave).toHaveBeenLastCalledWith({ baseUrl: 'https://x' });
    rerender(<SettingsModal {...p} settings={{ ...settings, editor: 'zed', baseUrl: 'https://y' }} />);
    expect(input('Editor').value).toBe('  ');
    expect(input('DeepSeek base URL').value).toBe(' https://x ');
  });

  it('sends null for an empty budget and the number for an entry', () => {
    const p = props();
    render(<SettingsModal {...p} />);
    const budget = input('Budget cap');
    expect(budget.value).toBe('4');
    fireEvent.change(budget, { target: { value: '' } });
    fireEvent.blur(budget);
    expect(p.onSave).toHaveBeenLastCalledWith({ budgetUsd: null });
    fireEvent.change(budget, { target: { value: ' 12.5 ' } });
    fireEvent.blur(budget);
    expect(p.onSave).toHaveBeenLastCalledWith({ budgetUsd: 12.5 });
  });

  it('keeps the cap in force after an entry that is not a number and says why', () => {
    const p = props();
    render(<SettingsModal {...p} settings={{ ...settings, budgetUsd: 7 }} />);
    const budget = input('Budget cap');
    fireEvent.change(budget, { target: { value: '12,5' } });
    fireEvent.blur(budget);
    expect(p.onSave).not.toHaveBeenCalled();
    expect(budget.value).toBe('7');
    const note = row('Budget cap').querySelector('[role=alert]');
    expect(note?.textContent).toBe('Not a number; the cap in force was kept.');
    expect(budget.getAttribute('aria-describedby')).toBe(note?.id);
    fireEvent.change(budget, { target: { value: '8' } });
    expect(row('Budget cap').querySelector('[role=alert]')).toBeNull();
  });

  it('marks the snapshot values and sends one field per click', () => {
    const p = props({ settings: { ...settings, showSystemEvents: undefined } });
    render(<SettingsModal {...p} />);
    const gate = row('Edit gate');
    expect(within(gate).getAllByRole('button').map((b) => b.textContent)).toEqual(['plan', 'review', 'auto', 'yolo']);
    expect(gate.querySelector('[data-on]')?.textContent).toBe('review');
    fireEvent.click(btn(gate, 'auto'));
    expect(p.onSave).toHaveBeenLastCalledWith({ editMode: 'auto' });
    // Waits for the agent's snapshot.
    expect(gate.querySelector('[data-on]')?.textContent).toBe('review');
    fireEvent.click(btn(row('Reasoning effort'), 'max'));
    expect(p.onSave).toHaveBeenLastCalledWith({ reasoningEffort: 'max' });
    const events = row('System events');
    expect(events.querySelector('[data-on]')?.textContent).toBe('shown');
    fireEvent.click(btn(events, 'hidden'));
    expect(p.onSave).toHaveBeenLastCalledWith({ showSystemEvents: false });
    fireEvent.change(within(row('search engine')).getByRole('combobox'), { target: { value: 'tavily' } });
    expect(p.onSave).toHaveBeenLastCalledWith({ webSearchEngine: 'tavily' });
    fireEvent.click(btn(row('Current workspace'), 'Change…'));
    expect(p.onPickWorkspace).toHaveBeenCalled();
    expect(screen.getByText('/home/u/proj')).toBeTruthy();
  });

  it('sends the SearXNG endpoint only when changed, null when emptied', () => {
    const p = props({ settings: { ...settings, webSearchEngine: 'searxng', webSearchEndpoint: 'http://s' } });
    const { rerender } = render(<SettingsModal {...p} />);
    const field = () => input('SearXNG endpoint');
    fireEvent.blur(field());
    expect(p.onSave).not.toHaveBeenCalled();
    fireEvent.change(field(), { target: { value: '   ' } });
    fireEvent.blur(field());
    expect(p.onSave).toHaveBeenLastCalledWith({ webSearchEndpoint: null });
    rerender(<SettingsModal {...p} settings={{ ...p.settings, webSearchEndpoint: 'http://new' }} />);
    expect(field().value).toBe('http://new');
  });

  it('handles a search-engine key row without and with a stored prefix', () => {
    const p = props({ settings: { ...settings, webSearchEngine: 'exa' } });
    const { rerender } = render(<SettingsModal {...p} />);
    const r = () => row('Exa API key');
    const field = () => r().querySelector('input[type=password]') as HTMLInputElement;
    expect(buttons(r(), 'Clear')).toEqual([]);
    expect(field().placeholder).toBe('');
    expect(r().querySelector('.h')?.textContent).toBe('(not set) (get key)');
    expect(btn(r(), 'Save').disabled).toBe(true);
    fireEvent.change(field(), { target: { value: '  ' } });
    expect(btn(r(), 'Save').disabled).toBe(true);
    fireEvent.change(field(), { target: { value: ' exa-123 ' } });
    fireEvent.click(btn(r(), 'Save'));
    expect(p.onSave).toHaveBeenLastCalledWith({ exaApiKey: 'exa-123' });
    expect(field().value).toBe('');
    rerender(<SettingsModal {...p} settings={{ ...p.settings, webSearchApiKeys: { exa: 'exa-1' } }} />);
    expect(r().querySelector('.h')?.textContent).toBe('Set · exa-1… (get key)');
    expect(field().placeholder).toBe('exa-1');
    expect(field().value).toBe('');
    fireEvent.click(btn(r(), 'Clear'));
    expect(p.onSave).toHaveBeenLastCalledWith({ exaApiKey: null });
    fireEvent.click(within(r()).getByText('(get key)'));
    expect(openUrl).toHaveBeenCalledWith('https://dashboard.exa.ai/api-keys');
  });

  it('does not carry a typed key over to another engine', () => {
    const p = props({ settings: { ...settings, webSearchEngine: 'exa' } });
    const { rerender } = render(<SettingsModal {...p} />);
    fireEvent.change(row('Exa API key').querySelector('input')!, { target: { value: 'secret' } });
    rerender(<SettingsModal {...p} settings={{ ...p.settings, webSearchEngine: 'brave' }} />);
    expect((row('Brave API key').querySelector('input') as HTMLInputElement).value).toBe('');
  });

  it('sends the DeepSeek key trimmed, only for non-blank text, and empties the field', () => {
    const p = props({ settings: { ...settings, apiKeyPrefix: 'sk-7f' } });
    render(<SettingsModal {...p} />);
    const r = row('API key');
    expect(r.querySelector('.h')?.textContent).toBe('Set · sk-7f…');
    const field = () => r.querySelector('input[type=password]') as HTMLInputElement;
    expect(field().value).toBe('');
    expect(btn(r, 'Save').disabled).toBe(true);
    fireEvent.change(field(), { target: { value: ' \t ' } });
    expect(btn(r, 'Save').disabled).toBe(true);
    fireEvent.change(field(), { target: { value: ' sk-new ' } });
    // Typed text stays in the field's value, never in the markup.
    expect(r.outerHTML).not.toContain('sk-new');
    fireEvent.click(btn(r, 'Save'));
    expect(p.onSaveApiKey).toHaveBeenCalledWith('sk-new');
    expect(field().value).toBe('');
    expect(btn(r, 'Save').disabled).toBe(true);
    expect(p.onSave).not.toHaveBeenCalled();
  });
});

describe('agent texts', () => {
  it('shows markup and control characters from the agent as text, never as elements', () => {
    const evil = '<img src=x onerror="window.__ran=1"><b>x</b>\u0001\u001b';
    render(
      <SettingsModal
        {...props({
          settings: { ...settings, workspaceDir: evil, apiKeyPrefix: evil, editor: evil, baseUrl: evil,
            webSearchEngine: 'exa', webSearchApiKeys: { exa: evil } },
          qq: { ...DEFAULT_QQ_STATE, configured: true, appIdPreview: evil, access: `owner ${evil}` },
        })}
      />,
    );
    expect(document.querySelector('.settings img, .settings b')).toBeNull();
    expect(screen.getByText(evil, { selector: '.setting-row .h' })).toBeTruthy();
    expect(row('API key').querySelector('.h')?.textContent).toBe(`Set · ${evil}…`);
    expect(input('Editor').value).toBe(evil);
  });
});

describe('appearance', () => {
  it('calls the appearance setters and sends nothing to the agent', () => {
    const p = props({ theme: 'light', themeStyle: 'porcelain' });
    render(<SettingsModal {...p} />);
    expect(row('Theme').querySelector('[data-on]')?.textContent).toBe('light');
    fireEvent.click(btn(row('Theme'), 'dark'));
    expect(p.onSetTheme).toHaveBeenCalledWith('dark');
    const cards = [...document.querySelectorAll('.style-card')];
    expect(cards.map((c) => c.getAttribute('data-style'))).toEqual(['graphite', 'sandstone', 'porcelain', 'midnight']);
    expect(cards.map((c) => c.querySelector('.style-mode')?.textContent)).toEqual(['dark', 'light', 'light', 'dark']);
    expect(document.querySelector('.style-card[data-on]')?.getAttribute('data-style')).toBe('porcelain');
    fireEvent.click(cards[3]);
    expect(p.onSetThemeStyle).toHaveBeenCalledWith('midnight');
    fireEvent.click(btn(row('Font scale'), 'large'));
    expect(p.onSetFontScale).toHaveBeenCalledWith('large');
    fireEvent.click(btn(row('Font family'), 'serif'));
    expect(p.onSetFontFamily).toHaveBeenCalledWith('serif');
    expect(screen.queryByText('Custom font stack')).toBeNull();
    expect(p.onSave).not.toHaveBeenCalled();
  });

  it('passes raw keystrokes of the custom font stack and the trimmed text on leaving', () => {
    const p = props({ fontFamily: 'custom', customFontFamily: 'Inter' });
    const { rerender } = render(<SettingsModal {...p} />);
    const field = input('Custom font stack');
    expect(field.value).toBe('Inter');
    fireEvent.change(field, { target: { value: ' Fira ' } });
    expect(p.onSetCustomFontFamily).toHaveBeenLastCalledWith(' Fira ');
    field.focus();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(document.activeElement).not.toBe(field);
    expect(p.onSetCustomFontFamily).toHaveBeenLastCalledWith('Fira');
    expect(field.value).toBe('Fira');
    rerender(<SettingsModal {...p} customFontFamily="Serif X" />);
    expect(field.value).toBe('Serif X');
  });

  it('switches the interface language', () => {
    render(<SettingsModal {...props()} />);
    const lang = row('Language');
    const buttons = within(lang).getAllByRole('button');
    expect(lang.querySelector('[data-on]')?.textContent).toBe(buttons[0].textContent);
    act(() => fireEvent.click(buttons[1]));
    expect(document.querySelector('.settings-side .row')?.textContent).not.toBe('General');
  });
});

describe('QQ channel', () => {
  const qqRow = () => document.querySelector('.qq-setting-row') as HTMLElement;
  const status = () => qqRow().querySelector('.qq-status-btn') as HTMLButtonElement;
  const qqCard = () => document.querySelector('.qq-config-card') as HTMLElement;

  it('opens the configure form from the status button of an unconfigured channel', () => {
    const p = props();
    render(<SettingsModal {...p} />);
    expect(status().textContent).toBe('Disconnected');
    expect(status().className).toContain('qq-status-off');
    expect(qqRow().querySelector('.h')?.textContent).toBe('Credentials not configured yet');
    fireEvent.click(status());
    expect(p.onLoadQQ).toHaveBeenCalledTimes(1);
    expect(p.onConnectQQ).not.toHaveBeenCalled();
    expect(document.querySelector('.qq-config-card')).not.toBeNull();
    fireEvent.click(btn(document, 'Back'));
    expect(document.querySelector('.qq-config-card')).toBeNull();
    expect(p.onSaveQQConfig).not.toHaveBeenCalled();
  });

  it.each([
    ['connecting', 'onConnectQQ'],
    ['failed', 'onConnectQQ'],
    ['connected', 'onDisconnectQQ'],
  ] as const)('status button of a configured channel that is %s calls %s', (runtimeState, handler) => {
    const p = props({ qq: { ...DEFAULT_QQ_STATE, configured: true, runtimeState } });
    render(<SettingsModal {...p} />);
    fireEvent.click(status());
    expect(p[handler]).toHaveBeenCalledTimes(1);
    expect(p.onLoadQQ).not.toHaveBeenCalled();
  });

  const SECRET = 'S3cr3t-<b>&\u0007</b>'.repeat(625); // 10,000 characters
  const secretInPage = () =>
    document.documentElement.outerHTML.includes('S3cr3t') ||
    [...document.querySelectorAll('input')].some((i) => i.value.includes('S3cr3t'));

  it('never puts the stored secret into the page, and an untouched save sends it back', () => {
    const order: string[] = [];
    const p = props({
      qq: { ...DEFAULT_QQ_STATE, configured: true, appId: '1029', appSecret: SECRET, sandbox: false },
      onSaveQQConfig: vi.fn(() => order.push('save')),
      onConnectQQ: vi.fn(() => order.push('connect')),
    });
    render(<SettingsModal {...p} />);
    fireEvent.click(btn(document, 'Configure…'));
    const secret = () => qqCard().querySelector('input[type=password]') as HTMLInputElement;
    expect(secret().value).toBe('');
    expect(secret().placeholder).toBe('••••••••');
    expect(secretInPage()).toBe(false);
    fireEvent.click(btn(qqCard(), 'Save'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: '1029', appSecret: SECRET, sandbox: false });
    expect(document.querySelector('.qq-config-card')).toBeNull();
    fireEvent.click(btn(document, 'Configure…'));
    fireEvent.change(screen.getByPlaceholderText('QQ Open Platform App ID'), { target: { value: ' 77 ' } });
    fireEvent.click(btn(document, 'Sandbox'));
    fireEvent.click(btn(document, 'Save and connect'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: ' 77 ', appSecret: SECRET, sandbox: true });
    expect(order).toEqual(['save', 'save', 'connect']);
    expect(document.querySelector('.qq-config-card')).toBeNull();
    expect(secretInPage()).toBe(false);
  });

  it('removes the stored secret only through Clear; typed text wins', () => {
    const p = props({ qq: { ...DEFAULT_QQ_STATE, configured: true, appId: '1', appSecret: SECRET } });
    const { rerender } = render(<SettingsModal {...p} />);
    fireEvent.click(btn(document, 'Configure…'));
    const secret = () => qqCard().querySelector('input[type=password]') as HTMLInputElement;
    fireEvent.change(secret(), { target: { value: 'typed' } });
    fireEvent.change(secret(), { target: { value: '' } });
    fireEvent.click(btn(qqCard(), 'Save'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: '1', appSecret: SECRET, sandbox: true });

    fireEvent.click(btn(document, 'Configure…'));
    fireEvent.change(secret(), { target: { value: 'half' } });
    fireEvent.click(btn(qqCard(), 'Clear'));
    expect(secret().value).toBe('');
    expect(secret().placeholder).toBe('QQ Open Platform App Secret');
    expect(buttons(qqCard(), 'Clear')).toEqual([]);
    fireEvent.click(btn(qqCard(), 'Save'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: '1', appSecret: '', sandbox: true });

    // A new report resets the form: Clear is undone, typed text dropped.
    fireEvent.click(btn(document, 'Configure…'));
    fireEvent.click(btn(qqCard(), 'Clear'));
    rerender(<SettingsModal {...p} qq={{ ...p.qq!, appSecret: `${SECRET}2` }} />);
    expect(buttons(qqCard(), 'Clear')).toHaveLength(1);
    fireEvent.change(secret(), { target: { value: 'new-secret' } });
    fireEvent.click(btn(qqCard(), 'Save'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: '1', appSecret: 'new-secret', sandbox: true });
    expect(secretInPage()).toBe(false);
  });

  it('sends empty texts and sandbox before any report, and refills the form over typed text', () => {
    const p = props();
    const { rerender } = render(<SettingsModal {...p} />);
    fireEvent.click(btn(document, 'Configure…'));
    const appId = screen.getByPlaceholderText('QQ Open Platform App ID') as HTMLInputElement;
    fireEvent.change(appId, { target: { value: 'typed' } });
    rerender(<SettingsModal {...p} qq={{ ...DEFAULT_QQ_STATE, appId: 'from-agent', appSecret: 'x' }} />);
    expect(appId.value).toBe('from-agent');
    rerender(<SettingsModal {...p} qq={null} />);
    fireEvent.click(btn(qqCard(), 'Save'));
    expect(p.onSaveQQConfig).toHaveBeenLastCalledWith({ appId: '', appSecret: '', sandbox: true });
  });

  it('keeps the configure form open across page switches and opens the apply page', () => {
    const p = props();
    render(<SettingsModal {...p} />);
    fireEvent.click(btn(document, 'Configure…'));
    nav('Skills');
    nav('General');
    expect(document.querySelector('.qq-config-card')).not.toBeNull();
    fireEvent.click(btn(document, 'Open apply page'));
    expect(p.onOpenQQApplyLink).toHaveBeenCalled();
  });
});

describe('models page', () => {
  it('resends the current model and keeps the custom Save disabled for it', () => {
    const p = props({ initialPage: 'models' });
    const { rerender } = render(<SettingsModal {...p} />);
    const cards = [...document.querySelectorAll('.mcard')] as HTMLElement[];
    expect(cards.map((c) => c.textContent)).toEqual(['deepseek-v4-flash', 'deepseek-v4-pro']);
    expect(document.querySelector('.mcard[data-on]')?.textContent).toBe('deepseek-v4-flash');
    fireEvent.click(cards[0]);
    expect(p.onSave).toHaveBeenLastCalledWith({ model: 'deepseek-v4-flash' });
    const custom = row('Custom model id');
    const field = within(custom).getByRole('textbox') as HTMLInputElement;
    expect(field.value).toBe('deepseek-v4-flash');
    expect(btn(custom, 'Save').disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' qwen3-coder ' } });
    fireEvent.click(btn(custom, 'Save'));
    expect(p.onSave).toHaveBeenLastCalledWith({ model: 'qwen3-coder' });
    expect(screen.queryByText(/Currently running on a custom id/)).toBeNull();
    rerender(<SettingsModal {...p} settings={{ ...settings, model: 'qwen3-coder' }} />);
    expect(field.value).toBe('qwen3-coder');
    expect(screen.getByText('Currently running on a custom id: qwen3-coder')).toBeTruthy();
    expect(document.querySelector('.mcard[data-on]')).toBeNull();
  });
});

describe('mcp, skills and memory pages', () => {
  it('lists specs, removes by raw text and adds the trimmed spec on Enter', () => {
    const p = props({
      initialPage: 'mcp',
      mcpBridged: true,
      mcpSpecs: [
        { raw: 'fs=npx fs', name: 'fs', summary: 'stdio · npx fs', transport: 'stdio', status: 'connected' },
        { raw: 'bad spec', summary: 'bad', transport: '?', status: 'failed', parseError: 'no name' },
      ],
    });
    render(<SettingsModal {...p} />);
    expect(screen.getByText('· Bridged')).toBeTruthy();
    const cards = [...document.querySelectorAll('.scard')] as HTMLElement[];
    expect(cards.map((c) => c.querySelector('.nm')?.textContent)).toEqual(['fs', '(anonymous)']);
    expect(cards[1].querySelector('.desc')?.textContent).toBe('Parse failed: no name');
    fireEvent.click(btn(cards[1], 'Remove'));
    expect(p.onRemoveMcpSpec).toHaveBeenCalledWith('bad spec');
    expect([...row('Spec string').querySelectorAll('.h code')].map((c) => c.textContent)[0]).toBe(
      'name=command args',
    );
    const field = within(row('Spec string')).getByRole('textbox') as HTMLInputElement;
    expect(btn(row('Spec string'), 'Add').disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(p.onAddMcpSpec).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '  gh=npx gh  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(p.onAddMcpSpec).toHaveBeenCalledWith('gh=npx gh');
    expect(field.value).toBe('');
  });

  it('shows the empty notes', () => {
    render(<SettingsModal {...props({ initialPage: 'mcp' })} />);
    expect(screen.getByText(/No MCP servers configured yet/)).toBeTruthy();
    expect(screen.getByText(/not bridged/)).toBeTruthy();
    nav('Skills');
    expect(screen.getByText(/No skills available/)).toBeTruthy();
    nav('Memory');
    expect(document.querySelector('.muted-card')?.textContent).toMatch(/^Current version relies/);
  });

  it('sends every other skill’s stored subagent model beside the changed one', () => {
    const p = props({
      initialPage: 'skills',
      settings: { ...settings, subagentModels: { review: 'pro', lint: 'flash' } },
      skills: [
        { name: 'review', scope: 'global', runAs: 'subagent', model: 'm1', path: '/s/review' },
        { name: 'inline-one', scope: 'project', runAs: 'inline', path: '/s/inline' },
        { name: 'fresh', scope: 'builtin', runAs: 'subagent', description: 'New one', path: '/s/fresh' },
      ],
    });
    render(<SettingsModal {...p} />);
    const cards = [...document.querySelectorAll('.scard')] as HTMLElement[];
    expect(cards.map((c) => c.querySelector('.sub')?.textContent)).toEqual([
      'global · subagent · m1', 'project · inline', 'builtin · subagent',
    ]);
    expect(cards[1].querySelector('select')).toBeNull();
    const selects = cards.map((c) => c.querySelector('select') as HTMLSelectElement | null);
    expect(selects[0]!.value).toBe('pro');
    expect(selects[2]!.value).toBe('flash');
    fireEvent.change(selects[2]!, { target: { value: 'pro' } });
    expect(p.onSave).toHaveBeenLastCalledWith({ subagentModels: { review: 'pro', lint: 'flash', fresh: 'pro' } });
  });

  it('reads a memory entry on click and marks the shown one', () => {
    const p = props({
      initialPage: 'memory',
      memory: [
        { path: '/m/a.md', name: 'a', kind: 'project_note', scope: 'project' },
        { path: '/m/b.md', name: 'b', description: 'Bee', kind: 'user', scope: 'global' },
      ],
    });
    const { rerender } = render(<SettingsModal {...p} />);
    const items = () => [...document.querySelectorAll('.memory-item')] as HTMLElement[];
    expect(items()[0].querySelector('.memory-kind')?.textContent).toBe('project note');
    expect(items()[1].querySelector('.memory-name')?.textContent).toBe('Bee');
    expect(document.querySelector('.memory-detail')?.textContent).toMatch(/^Current version relies/);
    fireEvent.click(items()[1]);
    expect(p.onReadMemory).toHaveBeenCalledWith('/m/b.md');
    rerender(<SettingsModal {...p} memoryDetail={{ path: '/m/b.md', body: '<b>raw</b>\nline' }} />);
    expect(items()[1].hasAttribute('data-active')).toBe(true);
    expect(document.querySelector('.memory-detail')?.textContent).toBe('<b>raw</b>\nline');
  });
});

describe('rules, billing and shortcuts pages', () => {
  it('sends the edit gate from the rules page', () => {
    const p = props({ initialPage: 'rules' });
    render(<SettingsModal {...p} />);
    fireEvent.click(btn(row('Application mode'), 'plan'));
    expect(p.onSave).toHaveBeenCalledWith({ editMode: 'plan' });
  });

  it('shows a missing balance as "—" and Available, no tokens as 0%, and the cost in CNY', () => {
    render(<SettingsModal {...props({ initialPage: 'billing', currency: 'CNY', usage: { ...zeroUsage(), totalCostUsd: 1 } })} />);
    const cards = [...document.querySelectorAll('.bill-card')];
    expect(cards.map((c) => c.querySelector('.v')?.textContent)).toEqual(['—', '¥ 7.2000', '0%']);
    expect(cards[0].querySelector('.sub')?.textContent).toBe('Available');
    expect(cards[2].querySelector('.sub')?.textContent).toBe('hit 0 / miss 0');
  });

  it('keeps the balance in its own currency and flags an unavailable one', () => {
    render(
      <SettingsModal
        {...props({
          initialPage: 'billing',
          currency: 'CNY',
          balance: { currency: 'USD', total: 3, isAvailable: false, infos: [] },
          usage: { ...zeroUsage(), cacheHitTokens: 3, cacheMissTokens: 1 },
        })}
      />,
    );
    const cards = [...document.querySelectorAll('.bill-card')];
    expect(cards[0].querySelector('.v')?.textContent).toBe('$ 3.00');
    expect(cards[0].querySelector('.sub')?.textContent).toBe('Insufficient');
    expect(cards[2].querySelector('.v')?.textContent).toBe('75%');
  });

  it('lists the eight shortcuts in order', () => {
    render(<SettingsModal {...props({ initialPage: 'shortcuts' })} />);
    const names = [...document.querySelectorAll('.kbd-grid > .nm')].map((n) => n.textContent);
    expect(names).toEqual([
      'New chat', 'New tab', 'Close tab', 'Command palette', 'Focus composer', 'Switch tab', 'Abort streaming', 'Settings',
    ]);
    const keys = [...document.querySelectorAll('.kbd-grid > .keys')].map((k) =>
      [...k.querySelectorAll('kbd')].map((c) => c.getAttribute('data-key')),
    );
    expect(keys[5]).toEqual(['mod', 'tab']);
    expect(keys[7]).toEqual(['mod', ',']);
  });
});
