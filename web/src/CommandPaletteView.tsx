// The open command palette: a query field over the tab's rows, grouped, with keys to move and run.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactElement } from 'react';
import { filterCommands, GROUP_LABEL, GROUP_ORDER, moveHighlight, type Command, type OpenPaletteProps } from './CommandPalette';
import { t, useLang } from './i18n';
import { Search } from './icons';
import { Shortcut } from './ui/shortcut';

export function OpenPalette({ onClose, commands }: OpenPaletteProps): ReactElement {
  useLang();
  const [query, setQuery] = useState('');
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const body = useRef<HTMLDivElement>(null);

  const rows = filterCommands(commands, query);
  const count = rows.length;
  const highlight = Math.max(0, Math.min(index, count - 1));

  useEffect(() => {
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    setIndex((i) => Math.max(0, Math.min(i, count - 1)));
  }, [count]);

  useEffect(() => {
    const row = body.current?.querySelector(`[data-idx="${highlight}"]`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [highlight]);

  const runRow = useCallback(
    (cmd: Command) => {
      // Closed first, so that an action that throws leaves no palette behind.
      onClose();
      cmd.run();
    },
    [onClose],
  );

  const onKeyDown = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setIndex(moveHighlight(highlight, count, 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setIndex(moveHighlight(highlight, count, -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const cmd = rows[highlight];
      if (cmd) runRow(cmd);
    }
  };

  const positions = new Map(rows.map((cmd, i) => [cmd, i]));
  const groups = GROUP_ORDER.map((g) => ({ group: g, items: rows.filter((c) => c.group === g) })).filter(
    (g) => g.items.length > 0,
  );

  return (
    <div className="cmdk-mask" onMouseDown={onClose}>
      <div className="cmdk" onMouseDown={(e) => e.stopPropagation()}>
        <div className="cmdk-head">
          <Search size={14} />
          <input
            ref={input}
            value={query}
            placeholder={t('palette.searchPlaceholder')}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <Shortcut keys={['esc']} className="hint" />
        </div>
        <div className="cmdk-body" ref={body}>
          {count === 0 ? (
            <div className="cmdk-empty">{t('palette.empty')}</div>
          ) : (
            groups.map(({ group, items }) => (
              <div className="cmdk-group" key={group}>
                <div className="cmdk-gh">{t(GROUP_LABEL[group])}</div>
                {items.map((cmd) => {
                  const idx = positions.get(cmd)!;
                  return (
                    <div
                      className="cmdk-row"
                      key={cmd.id}
                      data-idx={idx}
                      data-active={idx === highlight ? 'true' : undefined}
                      onMouseEnter={() => setIndex(idx)}
                      onClick={() => runRow(cmd)}
                    >
                      <span className="ic">{cmd.icon}</span>
                      <span className="l">{cmd.label}</span>
                      <span className="g">{t(GROUP_LABEL[cmd.group])}</span>
                      {cmd.shortcut && cmd.shortcut.length > 0 ? (
                        <Shortcut keys={cmd.shortcut} className="kb" />
                      ) : (
                        <span className="kb-empty" />
                      )}
                    </div>
                  );
                })}
              </div>
            ))
          )}
        </div>
        <div className="cmdk-foot">
          <span>
            <Shortcut keys={['updown']} /> {t('palette.footMove')}
          </span>
          <span>
            <Shortcut keys={['enter']} /> {t('palette.footRun')}
          </span>
          <span>
            <Shortcut keys={['esc']} /> {t('palette.footClose')}
          </span>
          <span className="count">
            {count} {t('palette.countSuffix')}
          </span>
        </div>
      </div>
    </div>
  );
}
