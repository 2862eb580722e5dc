import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pickWorkspace, WorkdirPop, type WorkdirPopProps } from '../src/ui/workdir-pop';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setup(over: Partial<WorkdirPopProps> = {}) {
  const props: WorkdirPopProps = {
    open: true,
    onClose: vi.fn(),
    recent: ['/home/dev/alpha', '/srv/Beta/', '/home/dev/gamma'],
    current: '/home/dev/alpha',
    onPick: vi.fn(),
    onBrowse: vi.fn(),
    ...over,
  };
  const view = render(<WorkdirPop {...props} />);
  const rerender = (more: Partial<WorkdirPopProps>) => {
    Object.assign(props, more);
    view.rerender(<WorkdirPop {...props} />);
  };
  return { props, rerender };
}

const search = () => screen.getByPlaceholderText('Search recent paths…') as HTMLInputElement;
const rows = () => Array.from(document.querySelectorAll('.wd-row')).map((r) => r.getAttribute('title'));

describe('WorkdirPop', () => {
  it('renders nothing while closed', () => {
    setup({ open: false });
    expect(document.querySelector('.wd-mask')).toBeNull();
  });

  it('lists recent folders by last component and marks the current one', () => {
    setup();
    expect(rows()).toEqual(['/home/dev/alpha', '/srv/Beta/', '/home/dev/gamma']);
    const beta = document.querySelectorAll('.wd-row')[1];
    expect(beta.querySelector('.p')?.textContent).toBe('Beta');
    expect(beta.querySelector('.br')?.textContent).toBe('/srv/Beta/');
    expect(document.querySelectorAll('.wd-row .pin svg')).toHaveLength(1);
    expect(document.querySelector('.wd-row .pin svg')?.closest('.wd-row')?.getAttribute('title')).toBe('/home/dev/alpha');
  });

  it('filters case-insensitively on the trimmed query and says so when nothing matches', () => {
    setup();
    fireEvent.change(search(), { target: { value: ' beta ' } });
    expect(rows()).toEqual(['/srv/Beta/']);
    fireEvent.change(search(), { target: { value: 'nowhere' } });
    expect(rows()).toEqual([]);
    expect(screen.getByText('No recent workspaces')).toBeTruthy();
  });

  it('with no recent folders lists the current one: Enter saves it again, a click only closes', () => {
    const { props } = setup({ recent: [], current: '/work/here' });
    expect(rows()).toEqual(['/work/here']);
    fireEvent.click(document.querySelector('.wd-row')!);
    expect(props.onPick).not.toHaveBeenCalled();
    expect(props.onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(search(), { key: 'Enter' });
    expect(props.onPick).toHaveBeenCalledWith('/work/here');
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('is empty without recent folders or a current one, and Enter then does nothing', () => {
    const { props } = setup({ recent: [], current: undefined });
    expect(screen.getByText('No recent workspaces')).toBeTruthy();
    fireEvent.keyDown(search(), { key: 'Enter' });
    expect(props.onPick).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('Enter picks the first filtered path; a click picks another folder', () => {
    const { props } = setup();
    fireEvent.change(search(), { target: { value: 'gam' } });
    fireEvent.keyDown(search(), { key: 'Enter' });
    expect(props.onPick).toHaveBeenLastCalledWith('/home/dev/gamma');
    fireEvent.change(search(), { target: { value: '' } });
    fireEvent.click(screen.getByTitle('/srv/Beta/'));
    expect(props.onPick).toHaveBeenLastCalledWith('/srv/Beta/');
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('closes on Escape and on a press on the mask, not on a press inside', () => {
    const { props } = setup();
    fireEvent.mouseDown(document.querySelector('.wd-pop')!);
    fireEvent.mouseDown(search());
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.wd-mask')!);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('Browse local… calls onBrowse and closes', () => {
    const { props } = setup();
    fireEvent.click(screen.getByRole('button', { name: /Browse local…/ }));
    expect(props.onBrowse).toHaveBeenCalledTimes(1);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('focuses the search field shortly after opening and empties the query on every opening', () => {
    vi.useFakeTimers();
    const { rerender } = setup();
    expect(document.activeElement).not.toBe(search());
    act(() => vi.advanceTimersByTime(40));
    expect(document.activeElement).toBe(search());
    fireEvent.change(search(), { target: { value: 'beta' } });
    rerender({ open: false });
    rerender({ open: true });
    expect(search().value).toBe('');
    expect(rows()).toHaveLength(3);
  });

  it.each([
    [undefined, { left: '240px', top: '56px', bottom: '' }],
    [{ left: 12, top: 90 }, { left: '12px', top: '90px', bottom: '' }],
    // Held by its bottom edge 36 px above the window's (a box without layout is 0 px high).
    [{ left: 300, bottom: 36 }, { left: '300px', top: `${window.innerHeight - 36}px`, bottom: '' }],
  ])('anchor %j places the popover at %j', (anchor, want) => {
    setup(anchor ? { anchor } : {});
    const { left, top, bottom } = (document.querySelector('.wd-pop') as HTMLElement).style;
    expect({ left, top, bottom }).toEqual(want);
  });
});

describe('pickWorkspace', () => {
  it('opens a folder panel at the current workspace and hands on the chosen folder', async () => {
    const panel = vi.fn().mockResolvedValue('/home/dev/new');
    const chosen = vi.fn();
    await pickWorkspace('/home/dev/old', chosen, panel);
    expect(panel).toHaveBeenCalledWith({
      directory: true,
      multiple: false,
      title: 'Switch workspace',
      defaultPath: '/home/dev/old',
    });
    expect(chosen).toHaveBeenCalledWith('/home/dev/new');
  });

  it.each([[null], ['']])('does nothing when the panel answers %j', async (answer) => {
    const chosen = vi.fn();
    await pickWorkspace(undefined, chosen, vi.fn().mockResolvedValue(answer));
    expect(chosen).not.toHaveBeenCalled();
  });

  it('logs a failing panel and changes nothing', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const chosen = vi.fn();
    const panel = vi.fn().mockRejectedValue('no dialog');
    await pickWorkspace(undefined, chosen, panel);
    expect(panel.mock.calls[0][0]).not.toHaveProperty('defaultPath');
    expect(chosen).not.toHaveBeenCalled();
    expect(log).toHaveBeenCalledWith('pickWorkspace failed', 'no dialog');
  });
});
