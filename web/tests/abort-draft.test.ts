import { describe, expect, it } from 'vitest';
import { nextAbortDraftCandidate, restoreAbortedDraft, type AbortDraftAction } from '../src/abort-draft';

describe('nextAbortDraftCandidate', () => {
  it.each<[string | null, AbortDraftAction, string | null]>([
    [null, { type: 'record', source: 'user_input', text: '  fix the build \n' }, 'fix the build'],
    ['older', { type: 'record', source: 'skill_run', text: '/review src' }, '/review src'],
    ['older', { type: 'record', source: 'btw', text: '/btw why?' }, null],
    ['older', { type: 'record', source: 'user_input', text: ' \n\t' }, null],
    ['older', { type: 'clear' }, null],
  ])('from %j with %j gives %j', (current, action, expected) => {
    expect(nextAbortDraftCandidate(current, action)).toBe(expected);
  });
});

describe('restoreAbortedDraft', () => {
  it.each<[string, string | null, string | null]>([
    ['', 'fix the build', 'fix the build'],
    ['  \n', ' fix the build ', 'fix the build'],
    ['half typed', 'fix the build', null],
    ['', null, null],
    ['', '   ', null],
  ])('draft %j with abort draft %j puts back %j', (draft, abortDraft, expected) => {
    expect(restoreAbortedDraft(draft, abortDraft)).toBe(expected);
  });

  it('puts back the running prompt, never a side question, never over typed text', () => {
    const afterPrompt = nextAbortDraftCandidate(null, { type: 'record', source: 'user_input', text: 'run tests' });
    expect(restoreAbortedDraft('', afterPrompt)).toBe('run tests');
    expect(restoreAbortedDraft('next idea', afterPrompt)).toBeNull();
    const afterBtw = nextAbortDraftCandidate(afterPrompt, { type: 'record', source: 'btw', text: '/btw what is X' });
    expect(restoreAbortedDraft('', afterBtw)).toBeNull();
  });
});
