export { Sidebar, type SidebarProps } from './Sidebar';
export { SessionRow } from './SessionRow';
export { DeletePopover, type PendingDelete } from './DeletePopover';
export { ImportPopover, browseSessionFile, type BrowseSessionFile, type ImportSessionRequest } from './ImportPopover';
