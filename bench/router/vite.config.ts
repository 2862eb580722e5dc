// Bundles the router benchmark page: main.ts with the router and reducer it imports.
import { pageScriptConfig } from '../page-script.config';

export default pageScriptConfig(import.meta.url, 'main.ts');
