import { describe, expect, it } from 'vitest';
import {
  isTextField,
  settingsChangeEffect,
  suggestionAction,
  tabKeyAction,
  type SettingsChangeEffect,
  type TabKeyAction,
  type TabKeyContext,
  type TabKeyEvent,
  type TabSettingsChange,
} from '../src/App/send-logic';

const closed: TabKeyContext = { busy: false, settingsOpen: false, aboutOpen: false, jobsOpen: false, workspaceOpen: false };
const key = (k: string, over: Partial<TabKeyEvent> = {}): TabKeyEvent => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  inTextField: false,
  ...over,
});
const ctrl = (k: string, over: Partial<TabKeyEvent> = {}) => key(k, { ctrlKey: true, ...over });
const meta = (k: string, over: Partial<TabKeyEvent> = {}) => key(k, { metaKey: true, ...over });

describe('tabKeyAction', () => {
  it.each<[string, TabKeyEvent, Partial<TabKeyContext>, TabKeyAction | null]>([
    ['Mod+A outside a field', ctrl('a'), {}, 'block_select_all'],
    ['Mod+A in a field', meta('a', { inTextField: true }), {}, null],
    ['Mod+L', ctrl('l'), {}, 'focus_composer'],
    ['Mod+Shift+L (upper case)', ctrl('L'), {}, 'focus_composer'],
    ['Cmd+N', meta('n'), {}, 'new_chat'],
    ['Mod+N in the composer', ctrl('N', { inTextField: true }), {}, 'new_chat'],
    ['Mod+O', ctrl('o'), {}, 'toggle_workspace'],
    ['Mod+, with settings closed', ctrl(','), {}, 'open_settings'],
    ['Mod+, with settings open', ctrl(','), { settingsOpen: true }, 'close_settings'],
    ['Mod+J', meta('j'), {}, 'toggle_jobs'],
    ['Mod+K belongs to the palette', ctrl('k'), {}, null],
    ['Mod+T belongs to the shell', ctrl('t'), {}, null],
    ['plain n', key('n'), {}, null],
    ['Escape while busy', key('Escape'), { busy: true }, 'abort'],
    ['Escape while idle', key('Escape'), {}, null],
    ['Escape in a field', key('Escape', { inTextField: true }), { busy: true }, null],
    ['Escape with settings open', key('Escape'), { busy: true, settingsOpen: true }, null],
    ['Escape with About open', key('Escape'), { busy: true, aboutOpen: true }, null],
    ['Escape with jobs open', key('Escape'), { busy: true, jobsOpen: true }, null],
    ['Escape with the workspace popover open', key('Escape'), { busy: true, workspaceOpen: true }, null],
  ])('%s', (_, event, ctx, expected) => {
    expect(tabKeyAction(event, { ...closed, ...ctx })).toBe(expected);
  });

  it('treats inputs and text areas as fields', () => {
    const input = document.createElement('input');
    const area = document.createElement('textarea');
    const div = document.createElement('div');
    expect([input, area, div, null].map(isTextField)).toEqual([true, true, false, false]);
  });
});

describe('settingsChangeEffect', () => {
  it.each<[TabSettingsChange, SettingsChangeEffect]>([
    [
      { type: 'reasoningEffort', reasoningEffort: 'max' },
      { patch: { reasoningEffort: 'max' }, toast: 'Effort → max', yolo: false, duration: 1600 },
    ],
    [
      { type: 'editMode', editMode: 'review' },
      { patch: { editMode: 'review' }, toast: 'Mode: REVIEW', yolo: false, duration: 1600 },
    ],
    [
      { type: 'editMode', editMode: 'yolo' },
      {
        patch: { editMode: 'yolo' },
        toast: 'All operations will be auto-approved without asking',
        yolo: true,
        duration: 3000,
      },
    ],
    [
      { type: 'model', model: 'deepseek-v4-pro' },
      { patch: { model: 'deepseek-v4-pro' }, toast: 'Model → deepseek-v4-pro', yolo: false, duration: 1600 },
    ],
  ])('%j', (change, expected) => {
    expect(settingsChangeEffect(change)).toEqual(expected);
  });
});

describe('suggestionAction', () => {
  const rows = [{ cmd: '/help' }, { cmd: '/export' }, { cmd: '/effort max' }];
  it.each<[string, ReturnType<typeof suggestionAction>]>([
    ['/export now', { kind: 'row', row: rows[1] }],
    ['/help', { kind: 'row', row: rows[0] }],
    ['/effort max', { kind: 'send', text: '/effort max' }],
    ['/nothing here', { kind: 'send', text: '/nothing here' }],
    ['Review my latest commit changes', { kind: 'send', text: 'Review my latest commit changes' }],
    ['help /help', { kind: 'send', text: 'help /help' }],
  ])('%j', (suggestion, expected) => {
    expect(suggestionAction(suggestion, rows)).toEqual(expected);
  });
});
