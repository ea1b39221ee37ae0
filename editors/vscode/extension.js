// Starts druxls for DRUX sources; the language client does the rest.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration("drux");
  const server = { command: settings.get("serverPath") || "druxls", args: [] };
  const options = { documentSelector: [{ scheme: "file", language: "drux" }] };
  const changeFile = settings.get("changeFile");
  const init = {};
  if (changeFile !== null && changeFile !== undefined) init.changeFile = changeFile;
  for (const [setting, option] of [["clangdPath", "clangd"], ["compileCommands", "compileCommands"], ["compileFlags", "compileFlags"]]) {
    const value = settings.get(setting);
    if (value !== null && value !== undefined) init[option] = value;
  }
  if (Object.keys(init).length > 0) options.initializationOptions = init;
  client = new LanguageClient("druxls", "DRUX language server", server, options);
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
