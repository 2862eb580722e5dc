import { describe, expect, it } from 'vitest';
import { holdsCall, MessageEdit, repliesOfTurn, repliesWithCall } from '../src/App/message-index';
import type { ChatMessage } from '../src/App/types';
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
