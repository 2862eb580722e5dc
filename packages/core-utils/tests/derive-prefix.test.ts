import { describe, expect, it } from 'vitest';
import { TWO_TOKEN_WRAPPERS, derivePrefix } from '../src/derive-prefix';

describe('derivePrefix', () => {
  it.each([
    ['npm test', 'npm test'],
    ['npm run build', 'npm run'],
    ['cargo build --release', 'cargo build'],
    ['ls -la', 'ls'],
    ['git   commit -m x', 'git commit'],
    ['   ', ''],
    ['', ''],
    ['NPM install', 'NPM'],
    ['Git status', 'Git'],
    ['npm', 'npm'],
    ['  npm  ', 'npm'],
    ['rm -rf build', 'rm'],
    ['./gradlew build', './gradlew'],
    ['npmx install', 'npmx'],
    ['git\tcommit -m x', 'git commit'],
    ['git\ncommit', 'git commit'],
    ['git\r\n\tcommit', 'git commit'],
    ['git\u3000commit', 'git commit'],
    ['git\u00a0\u2003commit', 'git commit'],
    ['\u3000\t\n', ''],
    ['\tls\u3000-la\n', 'ls'],
    ['python3 -m http.server', 'python3 -m'],
    ['pip3 install x', 'pip3 install'],
  ])('%j gives %j', (command, prefix) => {
    expect(derivePrefix(command)).toBe(prefix);
  });

  it('covers the first two words for every wrapper', () => {
    const wrappers = ['npm', 'npx', 'pnpm', 'yarn', 'bun', 'git', 'cargo', 'go', 'docker', 'kubectl',
      'python', 'python3', 'deno', 'pip', 'pip3', 'make', 'rake', 'bundle', 'gem'];
    expect([...TWO_TOKEN_WRAPPERS].sort()).toEqual([...wrappers].sort());
    for (const w of wrappers) expect(derivePrefix(`${w} sub --flag`)).toBe(`${w} sub`);
  });
});
