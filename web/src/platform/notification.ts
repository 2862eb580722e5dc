// The notification plugin: the permission question and request, and system notifications.
import { invoke } from './index';

export type PermissionState = 'granted' | 'denied' | 'default';

export interface NotificationOptions {
  title: string;
  body?: string;
}

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('plugin:notification|is_permission_granted', {});
}

export function requestPermission(): Promise<PermissionState> {
  return invoke<PermissionState>('plugin:notification|request_permission', {});
}

/** Rejects when no notification service is reachable. */
export function sendNotification(options: NotificationOptions | string): Promise<void> {
  const o = typeof options === 'string' ? { title: options } : options;
  return invoke<null>('plugin:notification|notify', { options: { title: o.title, body: o.body } }).then(
    () => undefined,
  );
}
