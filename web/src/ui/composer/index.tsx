// The prompt editor at the foot of a tab: text area, suggestion popups, chips, queue,
// busy and stop controls, the edit-mode switch and the model menu. Every effect on the
// agent goes through the tab's callbacks; only pasted images are saved from here.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent,
  type ReactElement,
  type RefObject,
} from 'react';
import type { MentionResults } from '../../App/types';
import { t, useLang } from '../../i18n';
import { I } from '../../icons';
import { invoke } from '../../platform';
import { nativeClipboardImage, type ClipboardImage } from '../../platform/clipboard';
import { open as openDialog } from '../../platform/dialog';
import { fmtElapsed, useElapsed } from '../live';
import { Shortcut } from '../shortcut';
import { applyComposerTextareaAutosize, DEFAULT_COMPOSER_ROWS } from '../composer-sizing';
import {
  EMPTY_HISTORY,
  IMAGE_EXTENSIONS,
  blobImage,
  checkPastedImageSize,
  clampIndex,
  decideKey,
  firstRealRow,
  dirQuery,
  draftAfterMentionPick,
  draftAfterSlashPick,
  draftWithMention,
  filterSlashCommands,
  guessImageExtension,
  matchTrigger,
  mentionForPath,
  mentionRows,
  navigateHistory,
  parentOfAtQuery,
  readClipboardImage,
  recordSend,
  replaceAtWord,
  shownEntry,
  submitDecision,
  type Chip,
  type EditMode,
  type HistoryState,
  type KeyDecision,
  type PopupState,
  type ReasoningEffort,
  type SlashCmd,
} from '../composer-logic';
import { ModelMenu } from './ModelMenu';
import { ModeSwitch } from './ModeSwitch';
import { SuggestionPopup, type PopupRows } from './SuggestionPopup';

export { ModeSwitch } from './ModeSwitch';
export type { Chip, MentionItem, SlashCmd } from '../composer-logic';

export interface ComposerProps {
  draft: string;
  setDraft: (text: string) => void;
  onSend: () => void;
  onAbort: () => void;
  disabled: boolean;
  busy: boolean;
  busyLabel?: string;
  modelLabel: string;
  reasoningEffort: ReasoningEffort;
  onModelChange: (model: string) => void;
  onEffortChange: (effort: ReasoningEffort) => void;
  editMode: EditMode;
  onEditModeChange: (mode: EditMode) => void;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  slashCommands: readonly SlashCmd[];
  onMentionQuery: (query: string, nonce: number) => void;
  onMentionPreview: (path: string, nonce: number) => void;
  onMentionPicked: (path: string) => void;
  mentionResults: MentionResults | null;
  workspaceDir?: string | null;
  queuedSends: readonly string[];
  onQueueWhileBusy: (text: string) => void;
  onDequeueSend: (index: number) => void;
}

/**
 * The turn timer of the busy line, counting from when the line appears (the turn's start).
 * It keeps its own state, so a tick draws this text again and nothing else.
 */
const BusyTime = memo(function BusyTime() {
  const text = fmtElapsed(useElapsed(true));
  // Its box is sized by the text's length, so a tick lays out and paints this box alone.
  return (
    <span className="composer-busy-time" style={{ width: `${text.length + 1}ch` }}>
      {text}
    </span>
  );
});

export function Composer(props: ComposerProps): ReactElement {
  useLang();
  const {
    draft,
    setDraft,
    disabled,
    busy,
    busyLabel,
    textareaRef,
    slashCommands,
    mentionResults,
    queuedSends,
  } = props;

  const [chips, setChips] = useState<Chip[]>([]);
  const [popup, setPopupState] = useState<PopupState>(null);
  // The highlight belongs to one list: a new popup kind, or a mention popup with a new query
  // or its answer, starts again from the first real row.
  const [highlight, setHighlight] = useState({ list: '', idx: 0 });
  const [modelMenuOpen, setModelMenuOpen] = useState(false);
  const nonceRef = useRef(0);
  const composingRef = useRef(false);
  const compositionEndRef = useRef(0);
  const historyRef = useRef<HistoryState>(EMPTY_HISTORY);
  const pillRef = useRef<HTMLButtonElement>(null);

  // Latest props for callbacks that complete later (file panel, pasted images).
  const live = useRef(props);
  live.current = props;
  // The draft as this composer last wrote or saw it; a draft that becomes "/" from
  // anything else opens the slash popup, also when the tab sets it.
  const seenDraft = useRef(draft);

  const popupRef = useRef<PopupState>(null);
  const popupEpoch = useRef(0);
  const setPopup = useCallback((next: PopupState) => {
    if ((popupRef.current?.kind ?? null) !== (next?.kind ?? null)) popupEpoch.current += 1;
    popupRef.current = next;
    setPopupState(next);
  }, []);

  const writeDraft = useCallback(
    (text: string) => {
      if (text === '/' && seenDraft.current !== '/') setPopup({ kind: 'slash', query: '', typed: true });
      seenDraft.current = text;
      setDraft(text);
    },
    [setDraft, setPopup],
  );

  const freshNonce = () => ++nonceRef.current;
  const focus = () => textareaRef.current?.focus();

  // Measured when the text changes, and when the box around it is resized (window width,
  // font size); not on every render, since each measurement forces a style and layout pass.
  useLayoutEffect(() => {
    applyComposerTextareaAutosize(textareaRef.current);
  }, [draft]);
  useEffect(() => {
    const box = textareaRef.current?.parentElement;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => applyComposerTextareaAutosize(textareaRef.current));
    observer.observe(box);
    return () => observer.disconnect();
  }, [textareaRef]);

  useLayoutEffect(() => {
    if (draft === '/' && seenDraft.current !== '/') setPopup({ kind: 'slash', query: '', typed: true });
    seenDraft.current = draft;
  });

  const atNonce = popup?.kind === 'at' ? popup.nonce : null;
  useEffect(() => {
    if (popup?.kind === 'at') live.current.onMentionQuery(popup.query, popup.nonce);
    // Every new mention popup carries a new nonce, so the nonce alone keys the query.
  }, [atNonce]);

  const list: PopupRows | null =
    popup === null
      ? null
      : popup.kind === 'slash'
        ? { kind: 'slash', rows: filterSlashCommands(slashCommands, popup.query) }
        : { kind: 'at', rows: mentionRows(popup, mentionResults, t('composer.workspaceRoot')) };
  const rowCount = list?.rows.length ?? 0;
  const listKey =
    popup === null
      ? ''
      : popup.kind === 'slash'
        ? `${popupEpoch.current}`
        : `${popupEpoch.current}:${popup.nonce}:${mentionResults?.nonce === popup.nonce ? 1 : 0}`;
  const shownIdx =
    highlight.list === listKey ? clampIndex(highlight.idx, rowCount) : list?.kind === 'at' ? firstRealRow(list.rows) : 0;
  const setActiveIdx = (idx: number) => setHighlight({ list: listKey, idx });

  const addChip = (chip: Chip) => setChips((cs) => [...cs, chip]);

  // Points the mention popup at `query`, written into the draft as its "@" word.
  const openAtQuery = (at: { typed: boolean }, query: string) => {
    writeDraft(replaceAtWord(live.current.draft, query, at.typed));
    setPopup({ kind: 'at', query, nonce: freshNonce(), typed: true });
  };
  const openParent = (at: { query: string; typed: boolean }) => openAtQuery(at, parentOfAtQuery(at.query) ?? '');

  const pickItem = (idx: number) => {
    if (!list || !popup) return;
    if (list.kind === 'slash') {
      const row = list.rows[idx];
      if (!row) return;
      writeDraft(draftAfterSlashPick(draft, row.cmd, !!row.insertOnly, popup.typed));
      addChip({ kind: 'slash', label: row.cmd.replace(/^\//, '') });
      setPopup(null);
      focus();
      if (!row.insertOnly) row.run();
      return;
    }
    const row = list.rows[idx];
    if (!row) return;
    if (row.name === '..') {
      openParent(popup);
      focus();
      return;
    }
    writeDraft(draftAfterMentionPick(draft, row.name, popup.typed));
    addChip({ kind: 'at', label: row.name });
    props.onMentionPicked(row.name);
    setPopup(null);
    focus();
  };

  const submit = (d: KeyDecision) => {
    if (d.kind === 'queue') {
      props.onQueueWhileBusy(d.text);
      setChips([]);
    } else if (d.kind === 'send') {
      historyRef.current = recordSend(historyRef.current, d.text);
      props.onSend();
      setChips([]);
    }
  };

  const handleChange = (e: ChangeEvent<HTMLTextAreaElement>) => {
    const text = e.target.value;
    writeDraft(text);
    const m = matchTrigger(text);
    if (!m) setPopup(null);
    else if (m.kind === 'slash') setPopup({ kind: 'slash', query: m.query, typed: true });
    else setPopup({ kind: 'at', query: m.query, nonce: freshNonce(), typed: true });
  };

  const handleKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const activeRow = list?.kind === 'at' ? (list.rows[shownIdx] ?? null) : null;
    const d = decideKey({
      key: e.key,
      shiftKey: e.shiftKey,
      popup: popup?.kind ?? null,
      rowCount,
      activeIdx: shownIdx,
      activeRow,
      selectionStart: e.currentTarget.selectionStart ?? 0,
      draft,
      recalled: shownEntry(historyRef.current) === draft,
      composing: composingRef.current || e.nativeEvent.isComposing,
      compositionEndAt: compositionEndRef.current,
      now: Date.now(),
      busy,
      disabled,
    });
    switch (d.kind) {
      case 'ignore':
        return;
      case 'closeKeepDefault':
        setPopup(null);
        return;
      case 'move':
        setActiveIdx(d.idx);
        break;
      case 'close':
        setPopup(null);
        break;
      case 'pick':
        pickItem(d.idx);
        break;
      case 'tabParent':
        if (popup?.kind === 'at') openParent(popup);
        break;
      case 'tabDir':
        if (popup?.kind === 'at') openAtQuery(popup, dirQuery(d.name));
        break;
      case 'historyBack':
      case 'historyForward': {
        const r = navigateHistory(historyRef.current, d.kind === 'historyBack' ? 'back' : 'forward', draft);
        historyRef.current = r.history;
        if (r.draft !== null) writeDraft(r.draft);
        break;
      }
      default:
        submit(d);
    }
    e.preventDefault();
  };

  const insertMention = (path: string) => {
    const mention = mentionForPath(path, live.current.workspaceDir);
    writeDraft(draftWithMention(live.current.draft, mention));
    addChip({ kind: 'at', label: mention });
    live.current.onMentionPicked(mention);
    focus();
  };

  const attachFile = (images: boolean) => {
    openDialog({
      multiple: false,
      directory: false,
      defaultPath: props.workspaceDir || undefined,
      filters: images ? [{ name: t('composer.imageFilterName'), extensions: IMAGE_EXTENSIONS }] : undefined,
    })
      .then((path) => {
        if (typeof path === 'string' && path !== '') insertMention(path);
      })
      .catch((err: unknown) => console.error('attach failed', err));
  };

  // The bytes go to the native side as they are: the channel sends them as a request body.
  const savePastedImage = (image: ClipboardImage) => {
    checkPastedImageSize(image.size)
      .then(() =>
        invoke<string>('save_clipboard_image', { bytes: image.bytes, extension: guessImageExtension(image.type) }),
      )
      .then((path) => insertMention(path))
      .catch((err: unknown) => console.error('clipboard image paste failed', err));
  };

  const handlePaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const data = e.clipboardData;
    const items = Array.from(data?.items ?? []);
    const item = items.find((it) => it.type.startsWith('image/'));
    const file = item?.getAsFile() ?? null;
    if (file) {
      e.preventDefault();
      savePastedImage(blobImage(file));
      return;
    }
    // An engine that tells the event nothing (WebKitGTK: no items and no types, for text and
    // images alike) keeps its ordinary paste, so text goes in as usual; an image on the
    // clipboard is read apart, natively where the window offers it, and added as a mention.
    // The read starts once the ordinary paste has taken what it reads, so that the two never
    // ask the clipboard's owner at once.
    if (items.length > 0 || (data?.types.length ?? 0) > 0) return;
    setTimeout(() => {
      readClipboardImage(navigator.clipboard, nativeClipboardImage()).then(
        (image) => image && savePastedImage(image),
        (err: unknown) => console.error('clipboard image paste failed', err),
      );
    }, 0);
  };

  const closeModelMenu = useCallback(() => setModelMenuOpen(false), []);
  const showBusy = busy && !!busyLabel;
  const sendDisabled = disabled || draft.trim() === '';

  return (
    <div className="composer-wrap">
      <div className="composer-inner">
        {queuedSends.length > 0 && (
          <div className="composer-queued">
            <span className="composer-queued-label">{t('composer.queueCount', { n: queuedSends.length })}</span>
            {queuedSends.map((text, i) => (
              <span key={i} className="composer-queue-chip" title={text}>
                <span className="text">{text}</span>
                <button type="button" className="x" onClick={() => props.onDequeueSend(i)}>
                  <I.x size={10} />
                </button>
              </span>
            ))}
          </div>
        )}

        <div className="hint-row">
          {showBusy ? (
            <span className="composer-busy-status">
              <span className="composer-busy-pip" />
              <span className="composer-busy-label">{busyLabel}</span>
              <BusyTime />
            </span>
          ) : (
            // Laid out from the right and wrapped onto a hidden line: when room runs out the
            // hints drop whole, the first one first, and no text is cut.
            <span className="hints">
              <span className="hint">
                <Shortcut keys={['mod', 'K']} /> {t('composer.commandPalette')}
              </span>
              <span className="hint">
                <Shortcut keys={['@']} /> {t('composer.mentionFiles')}
                <span className="dot">·</span>
              </span>
              <span className="hint">
                <Shortcut keys={['/']} /> {t('composer.commands')}
                <span className="dot">·</span>
              </span>
            </span>
          )}
          <span className="grow" />
          <ModeSwitch mode={props.editMode} onChange={props.onEditModeChange} />
          <span className="hint-sep" />
          <span className="hints keys">
            {showBusy ? (
              <>
                <span className="hint">
                  <Shortcut keys={['enter']} /> {t('composer.queue')}
                </span>
                <span className="hint">
                  <span className="dot">·</span>
                  <Shortcut keys={['esc']} /> {t('composer.interrupt')}
                </span>
              </>
            ) : (
              <>
                <span className="hint">
                  <Shortcut keys={['enter']} /> {t('composer.send')}
                </span>
                <span className="hint">
                  <Shortcut keys={['shift', 'enter']} /> {t('composer.newline')}
                </span>
              </>
            )}
          </span>
        </div>

        <div className="composer">
          {chips.length > 0 && (
            <div className="composer-tags">
              {chips.map((chip, i) => {
                const Icon = chip.kind === 'at' ? I.at : I.slash;
                return (
                  <span key={i} className={`chip ${chip.kind}`}>
                    <Icon size={11} />
                    <span>{chip.label}</span>
                    <button
                      type="button"
                      className="x"
                      onClick={() => setChips((cs) => cs.filter((_, j) => j !== i))}
                    >
                      <I.x size={10} />
                    </button>
                  </span>
                );
              })}
            </div>
          )}
          <textarea
            ref={textareaRef}
            value={draft}
            rows={DEFAULT_COMPOSER_ROWS}
            placeholder={t('composer.placeholder')}
            disabled={disabled}
            onChange={handleChange}
            onKeyDown={handleKeyDown}
            onPaste={handlePaste}
            onCompositionStart={() => {
              composingRef.current = true;
            }}
            onCompositionEnd={() => {
              composingRef.current = false;
              compositionEndRef.current = Date.now();
            }}
          />
          <div className="composer-foot">
            <button type="button" className="cf-btn" title={t('composer.insertFile')} onClick={() => attachFile(false)}>
              <I.paperclip />
            </button>
            <button type="button" className="cf-btn" title={t('composer.insertImage')} onClick={() => attachFile(true)}>
              <I.image />
            </button>
            <button
              type="button"
              className="cf-btn"
              onClick={() => {
                setPopup({ kind: 'slash', query: '', typed: false });
                focus();
              }}
            >
              <I.slash />
              <span>{t('composer.commandsLabel')}</span>
            </button>
            <button
              type="button"
              className="cf-btn"
              onClick={() => {
                setPopup({ kind: 'at', query: '', nonce: freshNonce(), typed: false });
                focus();
              }}
            >
              <I.at />
              <span>{t('composer.mentionLabel')}</span>
            </button>
            <span className="grow" />
            <span style={{ position: 'relative' }}>
              <button
                ref={pillRef}
                type="button"
                className="model-pill"
                title={t('composer.switchModel')}
                onClick={() => setModelMenuOpen((o) => !o)}
              >
                <I.brain />
                <span>{props.modelLabel}</span>
                <span className="badge">{props.reasoningEffort}</span>
                <I.chev />
              </button>
              {modelMenuOpen && (
                <ModelMenu
                  model={props.modelLabel}
                  effort={props.reasoningEffort}
                  pillRef={pillRef}
                  onClose={closeModelMenu}
                  onModel={(m) => {
                    setModelMenuOpen(false);
                    props.onModelChange(m);
                  }}
                  onEffort={(e) => {
                    setModelMenuOpen(false);
                    props.onEffortChange(e);
                  }}
                />
              )}
            </span>
            {busy ? (
              <button
                type="button"
                className="send-btn"
                data-busy="true"
                style={{ background: 'var(--danger)' }}
                title={t('composer.interrupt')}
                onClick={props.onAbort}
              >
                <I.stop />
              </button>
            ) : (
              <button
                type="button"
                className="send-btn"
                disabled={sendDisabled}
                title={t('composer.send')}
                onClick={() => {
                  submit(submitDecision(draft, false, disabled));
                  focus();
                }}
              >
                <I.send />
              </button>
            )}
          </div>
          {list && (
            <SuggestionPopup
              list={list}
              activeIdx={shownIdx}
              onHover={(i) => {
                setActiveIdx(i);
                if (list.kind === 'at' && popup?.kind === 'at') {
                  const row = list.rows[i];
                  if (row) props.onMentionPreview(row.name, popup.nonce);
                }
              }}
              onPick={pickItem}
              onClose={() => setPopup(null)}
            />
          )}
        </div>
      </div>
    </div>
  );
}
