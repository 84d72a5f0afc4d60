// The reader overlay: shows the page's article as a clean column over the
// page, or removes the overlay when it is already there. Runs in the
// program's script world, so the page's own scripts cannot change what it
// reads or builds. Every text of the page is put in as text, never as
// markup. Answers "on", "off" or "empty".
(function (labels) {
    const root = document.documentElement;
    const shown = document.getElementById('zelth-reader');
    if (shown) {
        shown.remove();
        root.style.overflow = '';
        return 'off';
    }
    if (!document.body)
        return 'empty';

    const textOf = (element) => (element.innerText !== undefined ? element.innerText : element.textContent) || '';

    // The candidate whose long paragraphs hold the most text; the body
    // unless another strictly beats it.
    let best = document.body;
    let bestScore = 0;
    for (const candidate of document.querySelectorAll('article, main, [role=main], .post, .article, .entry-content, #content, .content, body')) {
        let score = 0;
        for (const paragraph of candidate.querySelectorAll('p')) {
            const text = textOf(paragraph).trim();
            if (text.length > 60)
                score += text.length;
        }
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }

    const heading = document.querySelector('h1');
    const title = heading ? textOf(heading).trim() : document.title;

    const parts = [];
    let paragraphs = 0;
    for (const element of best.querySelectorAll('h2, h3, p, blockquote, li, figure img, pre')) {
        if (element.closest('nav, footer, aside, form'))
            continue;
        if (element.tagName === 'IMG') {
            if (element.naturalWidth > 200) {
                const image = document.createElement('img');
                image.src = element.currentSrc || element.src;
                parts.push(image);
            }
            continue;
        }
        const text = textOf(element).trim();
        if (!text)
            continue;
        const tag = element.tagName.toLowerCase();
        if (tag === 'p' && text.length < 40 && !/[.!?]$/.test(text))
            continue;
        const part = document.createElement(tag);
        part.textContent = text;
        parts.push(part);
        if (tag === 'p')
            paragraphs += 1;
    }
    if (paragraphs < 3)
        return 'empty';

    const words = textOf(best).split(/\s+/).filter((word) => word.length > 0).length;
    const minutes = Math.max(1, Math.floor(words / 230 + 0.5));

    const dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
    // The quiet lines (the reading time, the exit) fade no further than
    // .7: fainter, they read below 4.5:1 on the light or the dark paper.
    const style = document.createElement('style');
    style.textContent =
        '#zelth-reader{position:fixed;inset:0;z-index:2147483647;overflow:auto;'
        + (dark ? 'background:#161618;color:#E8E6E1;' : 'background:#FBFAF7;color:#1D1D1F;')
        + 'font:20px/1.7 "New York",Georgia,serif;-webkit-font-smoothing:antialiased}'
        + '#zelth-reader .w{max-width:680px;margin:0 auto;padding:72px 28px 120px}'
        + '#zelth-reader h1{font:700 40px/1.15 -apple-system,system-ui;margin:0 0 10px;letter-spacing:-.02em}'
        + '#zelth-reader .m{font:14px -apple-system,system-ui;opacity:.7;margin-bottom:40px}'
        + '#zelth-reader h2,#zelth-reader h3{font:650 24px/1.3 -apple-system,system-ui;margin:40px 0 10px}'
        + '#zelth-reader img{max-width:100%;border-radius:12px;margin:18px 0}'
        + '#zelth-reader blockquote{border-left:3px solid #8EA8FF;margin:24px 0;padding-left:18px;opacity:.85}'
        + '#zelth-reader pre{font:14px ui-monospace,monospace;white-space:pre-wrap;background:rgba(127,127,127,.12);padding:14px;border-radius:10px}'
        + '#zelth-reader .x{position:fixed;top:18px;right:22px;font:600 13px -apple-system,system-ui;opacity:.7;cursor:pointer}';

    const overlay = document.createElement('div');
    overlay.id = 'zelth-reader';
    overlay.appendChild(style);

    const exit = document.createElement('div');
    exit.className = 'x';
    exit.textContent = labels.exit;
    exit.addEventListener('click', () => {
        overlay.remove();
        root.style.overflow = '';
    });
    overlay.appendChild(exit);

    const column = document.createElement('div');
    column.className = 'w';
    const titleElement = document.createElement('h1');
    titleElement.textContent = title;
    column.appendChild(titleElement);
    const meta = document.createElement('div');
    meta.className = 'm';
    // A page without a host (a local file) shows the reading time alone.
    const host = location.hostname.replace(/^www\./, '');
    meta.textContent = (host ? host + ' · ' : '') + minutes + ' ' + labels.minutes;
    column.appendChild(meta);
    for (const part of parts)
        column.appendChild(part);
    overlay.appendChild(column);

    root.style.overflow = 'hidden';
    root.appendChild(overlay);
    return 'on';
})(__LABELS__)
