// Bundles the cards benchmark page: main.tsx with the cards it imports.
import { pageScriptConfig } from '../page-script.config';

export default pageScriptConfig(import.meta.url, 'main.tsx');
