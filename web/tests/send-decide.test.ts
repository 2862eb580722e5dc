import { describe, expect, it } from 'vitest';
import type { TabCommand } from '../src/protocol';
import { reduce, type Action, type State } from '../src/App/state';
import {
  decideSend,
  dueQueuedSend,
  sendSteps,
  settingsChangeEffect,
  type SendInput,
  type SendPlan,
} from '../src/App/send-logic';
import { nextAbortDraftCandidate } from '../src/abort-draft';
import { NOW, run, settingsEvent, state } from './state-fixtures';

const skills = [
  { name: 'review', runAs: 'subagent' },
  { name: 'explain', runAs: 'inline' },
  { name: 'odd', runAs: 'something-new' },
];

const idle = (over: Partial<SendInput>): SendInput => ({ draft: '', ready: true, busy: false, skills, ...over });

describe('decideSend', () => {
  it.each<[string, Partial<SendInput>, SendPlan]>([
    ['blank draft', { draft: '  \n ' }, { kind: 'none' }],
    ['not ready', { draft: 'hi', ready: false }, { kind: 'none' }],
    ['busy', { draft: 'hi', busy: true }, { kind: 'none' }],
    ['a blank given text does not fall back to the draft', { draft: 'hi', given: ' ' }, { kind: 'none' }],
    [
      'settings shorthand',
      { draft: '/effort max' },
      { kind: 'settings', command: { type: 'reasoningEffort', reasoningEffort: 'max' }, draft: '' },
    ],
    [
      'settings shorthand given by the queue keeps the draft',
      { draft: 'typing', given: '/mode yolo' },
      { kind: 'settings', command: { type: 'editMode', editMode: 'yolo' } },
    ],
    ['bare /btw', { draft: '/btw' }, { kind: 'btw_usage', draft: '/btw ' }],
    ['/btw with blanks only', { draft: '/btw   \n ' }, { kind: 'btw_usage', draft: '/btw ' }],
    ['bare /btw given', { given: '/btw', draft: 'x' }, { kind: 'btw_usage' }],
    [
      'side question over lines',
      { draft: '/btw  what is\nthis? ' },
      { kind: 'btw', text: '/btw  what is\nthis?', question: 'what is\nthis?', draft: '' },
    ],
    ['/btwx is a prompt', { draft: '/btwx' }, { kind: 'prompt', text: '/btwx', draft: '' }],
    ['/se', { draft: '/se' }, { kind: 'settings_page', page: 'general', draft: '' }],
    ['/search-engine', { draft: '/search-engine' }, { kind: 'settings_page', page: 'general', draft: '' }],
    ['/skills', { draft: '/skills' }, { kind: 'settings_page', page: 'skills', draft: '' }],
    ['/skill with words', { draft: '/skill foo' }, { kind: 'settings_page', page: 'skills', draft: '' }],
    [
      'known skill, two blanks, two words',
      { draft: '/review  src/a.ts  now ' },
      {
        kind: 'skill',
        text: '/review  src/a.ts  now',
        skill: { name: 'review', runAs: 'subagent' },
        args: 'src/a.ts  now',
        draft: '',
      },
    ],
    [
      'skill name alone, arguments on the next line',
      { draft: '/explain\nthe parser' },
      { kind: 'skill', text: '/explain\nthe parser', skill: { name: 'explain', runAs: 'inline' }, args: 'the parser', draft: '' },
    ],
    [
      'skill arguments going on over a second line',
      { draft: '/explain the parser\nand the writer' },
      { kind: 'prompt', text: '/explain the parser\nand the writer', draft: '' },
    ],
    [
      'skill without arguments, unknown run mode read as inline',
      { draft: '/odd' },
      { kind: 'skill', text: '/odd', skill: { name: 'odd', runAs: 'inline' }, args: '', draft: '' },
    ],
    ['unknown slash word', { draft: '/nobody two words' }, { kind: 'prompt', text: '/nobody two words', draft: '' }],
    ['skill names match case exactly', { draft: '/Review x' }, { kind: 'prompt', text: '/Review x', draft: '' }],
    ['/new after its popup closed', { draft: '/new' }, { kind: 'prompt', text: '/new', draft: '' }],
    ['/effort alone', { draft: '/effort' }, { kind: 'prompt', text: '/effort', draft: '' }],
    ['plain prompt, trimmed', { draft: '  fix it \n' }, { kind: 'prompt', text: 'fix it', draft: '' }],
    ['given plain prompt', { draft: 'mine', given: 'Review my latest commit' }, { kind: 'prompt', text: 'Review my latest commit' }],
  ])('%s', (_, input, expected) => {
    expect(decideSend(idle(input))).toEqual(expected);
  });
});

describe('sendSteps', () => {
  it('shows the whole /btw line as the user turn and sends the question alone', () => {
    const steps = sendSteps(decideSend(idle({ draft: '/btw why is CI red?' })), 1234, 0.5);
    expect(steps.actions).toEqual([{ t: 'send_user', text: '/btw why is CI red?', clientId: 'btw-1234' }]);
    expect(steps.commands).toEqual([{ cmd: 'btw', text: 'why is CI red?' }]);
    expect(nextAbortDraftCandidate('old', steps.record!)).toBeNull();
  });

  it('adds the usage line for a bare /btw and sends nothing', () => {
    const steps = sendSteps(decideSend(idle({ draft: '/btw' })), 1, 0);
    expect(steps.commands).toEqual([]);
    expect(steps.actions).toEqual([
      { t: 'push_status', text: '▸ /btw <question> — ask a side question without polluting the conversation context.' },
    ]);
  });

  it('runs a skill with its trimmed arguments, leaving out empty ones', () => {
    const withArgs = sendSteps(decideSend(idle({ draft: '/review  a  b ' })), 99, 0.123456789);
    expect(withArgs.commands).toEqual([{ cmd: 'skill_run', name: 'review', args: 'a  b' }]);
    expect(withArgs.actions).toEqual([
      { t: 'start_skill', skill: { name: 'review', runAs: 'subagent' }, args: 'a  b', clientId: `skill-99-${(0.123456789).toString(36).slice(2, 8)}` },
    ]);
    expect(nextAbortDraftCandidate(null, withArgs.record!)).toBe('/review  a  b');

    const bare = sendSteps(decideSend(idle({ draft: '/odd' })), 99, 0.5);
    expect(bare.commands).toEqual([{ cmd: 'skill_run', name: 'odd' }]);
    expect(Object.keys(bare.commands[0])).toEqual(['cmd', 'name']);
  });

  it('sends a plain prompt with a c- id and records it for an abort', () => {
    const steps = sendSteps(decideSend(idle({ draft: ' /nobody here ' })), 77, 0);
    expect(steps.actions).toEqual([{ t: 'send_user', text: '/nobody here', clientId: 'c-77' }]);
    expect(steps.commands).toEqual([{ cmd: 'user_input', text: '/nobody here' }]);
    expect(nextAbortDraftCandidate(null, steps.record!)).toBe('/nobody here');
  });

  it.each(['/se', '/effort max', ''])('gives nothing to send for %j', (draft) => {
    expect(sendSteps(decideSend(idle({ draft })), 1, 0)).toEqual({ actions: [], commands: [] });
  });
});

describe('the queue drained through the reducer', () => {
  // What the tab does whenever its state changes: send the next due entry.
  function drain(s: State, sent: TabCommand[]): State {
    for (let text = dueQueuedSend(s); text !== null; text = dueQueuedSend(s)) {
      s = reduce(s, { t: 'shift_queued_send' }, NOW);
      const plan = decideSend({ given: text, draft: '', ready: s.ready, busy: s.busy, skills: s.skills });
      const actions: Action[] = [];
      if (plan.kind === 'settings') {
        const effect = settingsChangeEffect(plan.command);
        actions.push({ t: 'settings_patch', patch: effect.patch });
        sent.push({ cmd: 'settings_save', ...effect.patch });
      } else {
        const steps = sendSteps(plan, NOW, 0.5);
        actions.push(...steps.actions);
        sent.push(...steps.commands);
      }
      for (const a of actions) s = reduce(s, a, NOW);
    }
    return s;
  }
  const turnEnds = (s: State) =>
    reduce(s, { t: 'incoming', event: { tabId: 'T', type: '$turn_complete' } }, NOW);

  it('sends three queued prompts one per turn, in the order entered', () => {
    let s = state({ ready: true, busy: true });
    for (const text of ['one', 'two', 'three']) s = reduce(s, { t: 'enqueue_send', text }, NOW);
    const sent: TabCommand[] = [];
    s = drain(s, sent);
    expect(sent).toEqual([]);
    const perTurn: TabCommand[][] = [];
    for (let turn = 0; turn < 4; turn += 1) {
      const before = sent.length;
      s = drain(turnEnds(s), sent);
      perTurn.push(sent.slice(before));
    }
    expect(perTurn).toEqual([
      [{ cmd: 'user_input', text: 'one' }],
      [{ cmd: 'user_input', text: 'two' }],
      [{ cmd: 'user_input', text: 'three' }],
      [],
    ]);
  });

  it('applies a queued /effort max when the turn ends and sends the next entry at once', () => {
    let s = run(state({ ready: true, busy: true }), settingsEvent('/w'));
    s = reduce(s, { t: 'enqueue_send', text: '/effort max' }, NOW);
    s = reduce(s, { t: 'enqueue_send', text: 'after' }, NOW);
    const sent: TabCommand[] = [];
    s = drain(turnEnds(s), sent);
    expect(sent).toEqual([
      { cmd: 'settings_save', reasoningEffort: 'max' },
      { cmd: 'user_input', text: 'after' },
    ]);
    expect(s.settings?.reasoningEffort).toBe('max');
    expect(s.busy).toBe(true);
    expect(s.queuedSends).toEqual([]);
  });
});
