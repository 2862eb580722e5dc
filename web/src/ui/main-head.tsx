// The conversation header: title, workspace crumb, model and the conversation's actions.
import type { MouseEvent } from 'react';
import { I } from '../icons';
import { t, useLang } from '../i18n';
import { headerCrumb } from './chrome-logic';
import { anchorBelowElement, type PopoverAnchor } from './popover';

export interface MainHeadProps {
  session: string;
  model?: string;
  workspaceDir?: string;
  busy: boolean;
  hasMessages: boolean;
  onAbort(): void;
  onNewChat(): void;
  onCopyMarkdown(): void;
  onExport(): void;
  onOpenWorkdir(anchor: PopoverAnchor): void;
}

export function MainHead(props: MainHeadProps) {
  useLang();
  const crumb = headerCrumb(props.workspaceDir);
  const openWorkdir = (e: MouseEvent<HTMLElement>) =>
    props.onOpenWorkdir(anchorBelowElement(e.currentTarget));
  return (
    <div className="main-head">
      <div className="title-wrap">
        <h1>
          <span className="editable">{props.session}</span>
          {props.busy && (
            <span className="pill" style={{ color: 'var(--accent)' }}>
              <span className="dot" />
              <span className="shimmer">{t('app.header.running')}</span>
            </span>
          )}
        </h1>
        <div className="sub">
          <button type="button" className="ws-crumb" title={crumb.title} onClick={openWorkdir}>
            <I.folder size={10} />
            <span>{crumb.text}</span>
          </button>
          {props.model && (
            <span className="pill">
              <I.brain />
              {props.model}
            </span>
          )}
        </div>
      </div>
      <div className="grow" />
      <button
        type="button"
        className="h-btn"
        title={t('app.header.copyMd')}
        disabled={!props.hasMessages}
        onClick={props.onCopyMarkdown}
      >
        <I.copy />
        {t('app.header.copy')}
      </button>
      <button
        type="button"
        className="h-btn"
        title={t('app.header.exportMd')}
        disabled={!props.hasMessages}
        onClick={props.onExport}
      >
        <I.download />
        {t('app.header.export')}
      </button>
      <button type="button" className="h-btn" onClick={props.onNewChat}>
        <I.plus />
        {t('app.header.newChat')}
      </button>
      {props.busy && (
        <button type="button" className="h-btn primary" onClick={props.onAbort}>
          <I.stop />
          {t('app.header.abort')}
        </button>
      )}
    </div>
  );
}
