#!/usr/bin/env bash
# The sqlite3 shell doing the store work of a remittance of every active bill (10 000 in the store of
# bench_remittance): the number, one UPDATE marking the bills by their codes, and the join of those
# bills with their drawees written to a file, in one transaction. Five runs, each on a fresh copy of
# the store (the copy is not timed); median in ms.
# Usage: QUELVARIS_BENCH_DB=/tmp/remessa.db build/bin/bench_remittance ;
#        bash bench/sqlite_shell_remittance.sh /tmp/remessa.db
set -euo pipefail
db="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

codes=$(sqlite3 "$db" "SELECT group_concat(quote(CAST(COD_TITULO AS TEXT)), ',') FROM TITULO WHERE STATUS = 'A'")
cat > "$work/remessa.sql" <<SQL
.output $work/remessa.txt
BEGIN IMMEDIATE;
INSERT INTO REMESSA (SEQUENCIAL) VALUES ('1');
UPDATE TITULO SET STATUS = 'E', REMESSA = '1', DATA_REMESSA = '10/03/2024' WHERE COD_TITULO IN ($codes);
SELECT S.NOME_SACADO, S.CPF_CNPJ, S.ENDERECO, S.BAIRRO, S.CEP, S.CIDADE, S.ESTADO, S.FONE,
  T.NUM_TITULO, T.TIPO_TITULO, T.DATA_ENTRADA, T.VENCIMENTO, T.VALOR_TITULO, T.NOTA_FISCAL,
  T.COMP, T.BANCO, T.AGENCIA, T.CHEQUE, T.C3, T.CONTA
FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ AND COD_TITULO IN ($codes);
COMMIT;
SQL

times=()
for _ in 1 2 3 4 5; do
  cp "$db" "$work/run.db"
  s=$(date +%s%N)
  sqlite3 "$work/run.db" < "$work/remessa.sql"
  e=$(date +%s%N)
  times+=($(( (e - s) / 1000000 )))
done
rows=$(wc -l < "$work/remessa.txt")
echo "rows written: $rows; runs (ms): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | sed -n 3p | sed 's/^/sqlite3 shell median ms: /'
