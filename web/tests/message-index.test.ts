import { describe, expect, it } from 'vitest';
import { holdsCall, MessageEdit, repliesOfTurn, repliesWithCall } from '../src/App/message-index';
import type { AssistantMessage, AssistantSegment, ChatMessage } from '../src/App/types';
import { reply, tool, user } from './state-fixtures';

/** What a fresh index of the same list finds, to compare with one carried through edits. */
function fresh(list: readonly ChatMessage[]) {
  const copy = list.slice();
  return {
    turn1: repliesOfTurn(copy, 1),
    turn2: repliesOfTurn(copy, 2),
    callA: repliesWithCall(copy, 'a'),
    holdsA: copy.map((_, i) => holdsCall(copy, i, 'a')),
  };
}

describe('the message index carried through edits', () => {
  it('follows a turn and a call from one reply to several and back to none', () => {
    let list: ChatMessage[] = [user('q', 1), reply(1, [tool('a', 'read_file', { path: 'x' })])];
    repliesOfTurn(list, 1);
    const steps: ((e: MessageEdit) => void)[] = [
      (e) => e.push(reply(1, [tool('a', 'read_file', { path: 'x' })])),
      (e) => e.push(reply(1)),
      (e) => e.set(1, reply(2)),
      (e) => e.set(2, reply(2, [tool('b', 'read_file', { path: 'y' })])),
      (e) => e.set(3, reply(2)),
      // The same turn with other calls.
      (e) => e.set(2, reply(2, [tool('a', 'read_file', { path: 'x' })], false)),
      (e) => e.set(2, reply(2)),
      (e) => e.set(1, reply(1, [tool('a', 'read_file', { path: 'x' })])),
    ];
    for (const step of steps) {
      const edit = new MessageEdit(list);
      step(edit);
      list = edit.result;
      expect({
        turn1: repliesOfTurn(list, 1),
        turn2: repliesOfTurn(list, 2),
        callA: repliesWithCall(list, 'a'),
        holdsA: list.map((_, i) => holdsCall(list, i, 'a')),
      }).toEqual(fresh(list));
    }
    expect(repliesOfTurn(list, 1)).toEqual([1]);
    expect(repliesOfTurn(list, 2)).toEqual([2, 3]);
    expect(repliesWithCall(list, 'a')).toEqual([1]);
  });
});

describe('streamed text in an edit', () => {
  const segs: AssistantSegment[] = [{ kind: 'text', text: 'x' }];
  const appended = (segments: AssistantSegment[], kind: 'text' | 'reasoning', text: string) => {
    const edit = new MessageEdit([reply(1, segments)]);
    edit.appendText(0, kind, text);
    return (edit.result[0] as AssistantMessage).segments;
  };

  it('extends a last segment of the same kind without changing the given list', () => {
    expect(appended(segs, 'text', 'yz')).toEqual([{ kind: 'text', text: 'xyz' }]);
    expect(segs).toEqual([{ kind: 'text', text: 'x' }]);
  });

  it('starts a new segment after another kind, a tool call ending a run of text', () => {
    expect(appended(segs, 'reasoning', 'r')).toEqual([...segs, { kind: 'reasoning', text: 'r' }]);
    const afterTool = [...segs, tool('c1', 'read_file', {})];
    expect(appended(afterTool, 'text', 'y')).toEqual([...afterTool, { kind: 'text', text: 'y' }]);
  });
});
