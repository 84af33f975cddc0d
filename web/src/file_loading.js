// Opening trace files: the file picker and drag-and-drop of one or more files anywhere on the page.

async function readAll(fileList) {
  return Promise.all([...fileList].map(async (file) => ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
}

// bindFileLoading: onFiles([{name, bytes}]) for every pick or drop.
export function bindFileLoading(input, dropTarget, onFiles) {
  input.addEventListener('change', async () => {
    if (input.files.length) onFiles(await readAll(input.files));
    input.value = '';
  });
  let depth = 0;
  dropTarget.addEventListener('dragenter', (e) => {
    e.preventDefault();
    depth += 1;
    dropTarget.classList.add('dropping');
  });
  dropTarget.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) dropTarget.classList.remove('dropping');
  });
  dropTarget.addEventListener('dragover', (e) => e.preventDefault());
  dropTarget.addEventListener('drop', async (e) => {
    e.preventDefault();
    depth = 0;
    dropTarget.classList.remove('dropping');
    if (e.dataTransfer.files.length) onFiles(await readAll(e.dataTransfer.files));
  });
}
