// The model pill's menu: known models, a custom model id, and the reasoning effort.
import { useEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import { KNOWN_MODELS, REASONING_EFFORTS } from '../../agent-options';
import { EFFORT_DESC, type ReasoningEffort } from '../composer-logic';

export interface ModelMenuProps {
  model: string;
  effort: ReasoningEffort;
  /** The pill: a press on it is not an outside press (the pill toggles the menu itself). */
  pillRef: RefObject<HTMLElement | null>;
  onModel: (model: string) => void;
  onEffort: (effort: ReasoningEffort) => void;
  onClose: () => void;
}

/** Mounted afresh on each opening, so the custom field starts from the current model. */
export function ModelMenu({ model, effort, pillRef, onModel, onEffort, onClose }: ModelMenuProps): ReactElement {
  const [custom, setCustom] = useState(model);
  const menuRef = useRef<HTMLDivElement>(null);
  const trimmed = custom.trim();
  const canConfirm = trimmed !== '' && trimmed !== model;

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      if (target && (menuRef.current?.contains(target) || pillRef.current?.contains(target))) return;
      onClose();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [onClose, pillRef]);

  return (
    <div
      ref={menuRef}
      className="popup model-menu"
      style={{ position: 'absolute', left: 'auto', right: 0, bottom: 'calc(100% + 6px)', width: 280, maxHeight: 'none' }}
    >
      <div className="ph">
        <span className="tok">M</span>
        <span>{t('composer.switchModel')}</span>
      </div>
      <div className="popup-list">
        {KNOWN_MODELS.map((m) => (
          <div
            key={m}
            className="popup-item"
            data-active={m === model ? 'true' : undefined}
            onClick={() => onModel(m)}
          >
            <span className="ico">
              <I.brain size={13} />
            </span>
            <span className="nm">{m}</span>
          </div>
        ))}
        <div className="model-custom" style={{ display: 'flex', gap: 6, padding: '4px 8px' }}>
          <input
            className="field"
            type="text"
            value={custom}
            placeholder={t('settings.modelCustom')}
            spellCheck={false}
            style={{ flex: '1 1 0', minWidth: 0 }}
            onChange={(e) => setCustom(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && canConfirm) {
                e.preventDefault();
                onModel(trimmed);
              }
            }}
          />
          <button type="button" className="cf-btn" disabled={!canConfirm} onClick={() => onModel(trimmed)}>
            {t('composer.confirm')}
          </button>
        </div>
      </div>
      <div className="ph">
        <span className="tok">E</span>
        <span>{t('composer.switchEffort')}</span>
      </div>
      <div className="popup-list">
        {REASONING_EFFORTS.map((e) => (
          <div
            key={e}
            className="popup-item"
            data-active={e === effort ? 'true' : undefined}
            onClick={() => onEffort(e)}
          >
            <span className="ico">
              <I.cpu size={13} />
            </span>
            <span className="nm">
              {e} <span className="desc">{t(EFFORT_DESC[e])}</span>
            </span>
            <span />
          </div>
        ))}
      </div>
    </div>
  );
}
