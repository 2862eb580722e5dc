import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  checkFailure,
  checkResult,
  headerCrumb,
  markSplashShown,
  SPLASH_STORAGE_KEY,
  shouldShowSplash,
  tabLabel,
  tabTitle,
  titleCrumb,
  welcomeFolder,
} from '../src/ui/chrome-logic';

describe('tab labels', () => {
  it.each([
    ['/home/ana/proj', 'proj'],
    ['/home/ana/proj/', 'proj'],
    ['C:\\Users\\ana\\proj\\', 'proj'],
    ['C:\\Users\\ana/mixed\\proj', 'proj'],
    ['/home/ana/proj//', 'workspace'],
    ['/', 'workspace'],
    ['', 'workspace'],
    [undefined, 'workspace'],
  ])('%j is labelled %j', (dir, label) => expect(tabLabel(dir)).toBe(label));

  it('is titled with the folder, or the label without one', () => {
    expect(tabTitle('/home/ana/proj/')).toBe('/home/ana/proj/');
    expect(tabTitle(undefined)).toBe('workspace');
  });
});

describe('workspace crumbs of the header and the welcome view', () => {
  it.each([
    ['/home/ana/proj', 'proj', 'proj'],
    ['/home/ana/proj/', 'proj', 'proj'],
    ['C:\\Users\\ana\\proj\\', 'proj', 'proj'],
    ['D:\\work\\site', 'site', 'site'],
  ])('%j: header %j, welcome %j', (dir, header, welcome) => {
    expect(headerCrumb(dir)).toEqual({ text: header, title: dir });
    expect(welcomeFolder(dir)).toBe(welcome);
  });

  it('without a folder the header asks for one', () => {
    expect(headerCrumb(undefined)).toEqual({ text: 'No workspace selected', title: 'Click to select workspace' });
    expect(welcomeFolder(undefined)).toBeNull();
  });

  it('the title bar crumb shows the model or a dash', () => {
    expect([titleCrumb('deepseek-chat'), titleCrumb(undefined), titleCrumb('')]).toEqual(['deepseek-chat', '—', '—']);
  });
});

describe('update check outcome', () => {
  it.each([
    [null, { kind: 'up-to-date', latest: '0.53.0' }],
    [{ version: '0.54.0' }, { kind: 'outdated', latest: '0.54.0' }],
  ])('updater answer %j', (answer, state) => expect(checkResult(answer, '0.53.0')).toEqual(state));

  it.each([
    [new Error('feed unreachable'), 'feed unreachable'],
    ['signature mismatch', 'signature mismatch'],
    [undefined, 'unknown error'],
    [null, 'unknown error'],
    [new Error(''), 'unknown error'],
    ['  ', 'unknown error'],
  ])('failure %j keeps its message', (err, message) => expect(checkFailure(err)).toEqual({ kind: 'error', message }));
});

describe('splash flag', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    sessionStorage.clear();
  });

  it('shows until the flag is stored, then not again', () => {
    expect(shouldShowSplash()).toBe(true);
    markSplashShown();
    expect(sessionStorage.getItem(SPLASH_STORAGE_KEY)).toBe('1');
    expect(shouldShowSplash()).toBe(false);
  });

  it('only "1" counts as shown', () => {
    sessionStorage.setItem(SPLASH_STORAGE_KEY, 'true');
    expect(shouldShowSplash()).toBe(true);
  });

  it('shows when session storage cannot be read, and a failing store is ignored', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(shouldShowSplash()).toBe(true);
    expect(() => markSplashShown()).not.toThrow();
  });
});
