import './fonts';
import './styles/index.css';
import { createRoot } from 'react-dom/client';

const el = document.getElementById('root');
if (!el) throw new Error('#root missing');
createRoot(el).render(<div>Varnosil</div>);
