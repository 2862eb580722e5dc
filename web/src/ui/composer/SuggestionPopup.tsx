// The slash-command and mention suggestion list above the text area.
import { useEffect, useRef, type ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { Shortcut } from '../shortcut';
import { slashIcon, type MentionItem, type SlashCmd } from '../composer-logic';

export type PopupRows = { kind: 'slash'; rows: SlashCmd[] } | { kind: 'at'; rows: MentionItem[] };

export interface SuggestionPopupProps {
  list: PopupRows;
  activeIdx: number;
  onHover: (idx: number) => void;
  onPick: (idx: number) => void;
  onClose: () => void;
}

export function SuggestionPopup({ list, activeIdx, onHover, onPick, onClose }: SuggestionPopupProps): ReactElement {
  const listRef = useRef<HTMLDivElement>(null);
  const slash = list.kind === 'slash';

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const row = listRef.current?.querySelector<HTMLElement>('[data-active="true"]');
      row?.scrollIntoView?.({ block: 'nearest' });
    });
    return () => cancelAnimationFrame(frame);
  }, [activeIdx, list.kind]);

  return (
    // A press inside the popup keeps the focus in the text area.
    <div className="popup" onMouseDown={(e) => e.preventDefault()}>
      <div className="ph">
        <span className="tok">{slash ? '/' : '@'}</span>
        <span>{t(slash ? 'composer.slashHeader' : 'composer.atHeader')}</span>
        <span className="grow" />
        <button type="button" className="x" aria-label={t('composer.close')} onClick={onClose}>
          <I.x size={12} />
        </button>
      </div>
      <div ref={listRef} className={slash ? 'popup-list' : 'popup-list at-popup-list'}>
        {list.rows.length === 0 && <div className="popup-empty">{t('composer.noMatches')}</div>}
        {list.kind === 'slash'
          ? list.rows.map((row, i) => {
              const Icon = I[slashIcon(row.cmd)];
              return (
                <div
                  key={`${row.cmd}\u0000${i}`}
                  className="popup-item"
                  data-active={i === activeIdx ? 'true' : undefined}
                  onMouseEnter={() => onHover(i)}
                  onClick={() => onPick(i)}
                >
                  <span className="ico">
                    <Icon size={13} />
                  </span>
                  <span className="nm">
                    <span className="cmd">{row.cmd}</span> <span className="desc">{row.desc}</span>
                  </span>
                  {row.kb ? <span className="kb">{row.kb}</span> : <span />}
                </div>
              );
            })
          : list.rows.map((row, i) => {
              const Icon = row.kind === 'dir' ? I.folder : I.file;
              return (
                <div
                  key={`${row.name}\u0000${i}`}
                  className="popup-item"
                  data-kind={row.kind}
                  data-active={i === activeIdx ? 'true' : undefined}
                  onMouseEnter={() => onHover(i)}
                  onClick={() => onPick(i)}
                >
                  <span className="ico">
                    <Icon size={13} />
                  </span>
                  <div className="nm">
                    <div className="name">{row.name}</div>
                    {row.desc ? <div className="desc">{row.desc}</div> : null}
                  </div>
                  <span />
                </div>
              );
            })}
      </div>
      <div className="popup-foot">
        <span>
          <Shortcut keys={['updown']} /> {t('composer.select')}
        </span>
        <span>
          <Shortcut keys={['enter']} /> {t('composer.confirm')}
        </span>
        <span>
          <Shortcut keys={['esc']} /> {t('composer.close')}
        </span>
      </div>
    </div>
  );
}
